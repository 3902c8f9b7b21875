"""The role's filters: which devices a dry run says --skip-done would leave out
(the history's rule of which record is about which device, newest first), and
the counts of an upgrade summary that decide how a site is reported, and the
controller's own check of an image before it is copied to any site, and how
the controller keeps the sites' histories."""

import json
import pathlib
import struct
import tempfile
import runpy
import shutil
import types
import unittest

# Run from its file as Ansible loads it (and so no bytecode is left beside it).
PLUGIN = (pathlib.Path(__file__).resolve().parents[2]
          / "deploy/ansible/roles/ketra_site_upgrade/filter_plugins/ketra_site.py")
ketra_site = types.SimpleNamespace(**runpy.run_path(str(PLUGIN)))
MODULE = PLUGIN.parents[1] / "library/ketra_history.py"
ketra_history = types.SimpleNamespace(**runpy.run_path(str(MODULE)))

IMAGE = "ab" * 32
OTHER = "cd" * 32


def device(ip, id_="dev", mac="02:00:00:00:00:01"):
    return {"ip": ip, "id": id_, "mac": mac}


def record(ip, result, id_="dev", mac="02:00:00:00:00:01", sha=IMAGE, reason=None, confirmed=None,
           verdict=None):
    r = {"ip": ip, "id": id_, "mac": mac, "result": result,
         "reason": reason or ("none" if result == "success" else "reported_failure"),
         "image": {"name": "fw.img", "sha256": sha}, "reboot": {"asked": True, "confirmed": confirmed}}
    if verdict:
        r["verdict"] = verdict
    return r


class DryRunTest(unittest.TestCase):
    # (what, devices, history newest first, devices left out)
    CASES = [
        ("no history", [device("10.0.0.2")], [], 0),
        ("a success with this image", [device("10.0.0.2")], [record("10.0.0.2", "success")], 1),
        ("a success not back after its reboot", [device("10.0.0.2")],
         [record("10.0.0.2", "success", confirmed=False)], 0),
        ("a success back after its reboot", [device("10.0.0.2")], [record("10.0.0.2", "success", confirmed=True)], 1),
        ("a success whose check was cut short", [device("10.0.0.2")],
         [record("10.0.0.2", "success", verdict="stopped")], 0),
        ("a verdict of success", [device("10.0.0.2")], [record("10.0.0.2", "success", verdict="succeeded")], 1),
        ("the hash in upper case", [device("10.0.0.2")], [record("10.0.0.2", "success", sha=IMAGE.upper())], 1),
        ("a success with another image", [device("10.0.0.2")], [record("10.0.0.2", "success", sha=OTHER)], 0),
        ("a later failure undoes it", [device("10.0.0.2")],
         [record("10.0.0.2", "failure"), record("10.0.0.2", "success")], 0),
        ("a later error undoes it", [device("10.0.0.2")],
         [record("10.0.0.2", "error", reason="connect_refused"), record("10.0.0.2", "success")], 0),
        ("a later success counts", [device("10.0.0.2")],
         [record("10.0.0.2", "success"), record("10.0.0.2", "failure")], 1),
        ("not started says nothing", [device("10.0.0.2")],
         [record("10.0.0.2", "error", reason="not_started"), record("10.0.0.2", "success")], 1),
        ("same id and mac at a new ip", [device("10.0.0.9")], [record("10.0.0.2", "success")], 1),
        ("another device now has the ip", [device("10.0.0.2", id_="other", mac="02:00:00:00:00:02")],
         [record("10.0.0.2", "success")], 0),
        ("a record by address alone", [device("10.0.0.2")],
         [record("10.0.0.2", "success", id_=None, mac=None)], 1),
        ("a device without a mac", [device("10.0.0.2", mac="")], [record("10.0.0.2", "success")], 1),
        ("a newer record by address beats an older named one", [device("10.0.0.2")],
         [record("10.0.0.2", "failure", id_=None, mac=None), record("10.0.0.2", "success")], 0),
        ("a newer named record beats an older one by address", [device("10.0.0.2")],
         [record("10.0.0.2", "success"), record("10.0.0.2", "failure", id_=None, mac=None)], 1),
        ("each device on its own", [device("10.0.0.2"), device("10.0.0.3", id_="dev3", mac="02:00:00:00:00:03")],
         [record("10.0.0.3", "failure", id_="dev3", mac="02:00:00:00:00:03"), record("10.0.0.2", "success")], 1),
    ]

    def test_left_out(self):
        for what, devices, history, left_out in self.CASES:
            with self.subTest(what):
                got = ketra_site.ketra_dry_run(devices, history, IMAGE)
                self.assertEqual(got, {"answer": len(devices), "left_out": left_out})

    def test_takes_ketras_json_texts_and_counts_an_address_once(self):
        devices = json.dumps([device("10.0.0.2"), device("10.0.0.2", id_="echo"), device("10.0.0.3", id_="d3")])
        history = json.dumps([record("10.0.0.2", "success")])
        self.assertEqual(ketra_site.ketra_dry_run(devices, history, IMAGE), {"answer": 2, "left_out": 1})
        self.assertEqual(ketra_site.ketra_dry_run("[]\n", "[]\n", IMAGE), {"answer": 0, "left_out": 0})


class UpgradeCountsTest(unittest.TestCase):
    def test_counts_and_problems(self):
        summary = json.dumps([
            {"ip": "10.0.0.2", "id": "d2", "result": "success", "reason": "none", "detail": "", "attempts": 1},
            {"ip": "10.0.0.3", "id": "d3", "result": "skipped", "reason": "none", "detail": "", "attempts": 0},
            {"ip": "10.0.0.4", "id": "d4", "result": "failure", "reason": "reported_failure",
             "detail": "the device reported failure", "attempts": 1},
            {"ip": "10.0.0.5", "id": None, "result": "error", "reason": "connect_refused",
             "detail": "connection refused", "attempts": 2},
            {"ip": "10.0.0.6", "id": "d6", "result": "success", "reason": "none", "detail": "", "attempts": 1,
             "confirmed": False, "back_after_s": None},
            {"ip": "10.0.0.7", "id": "d7", "result": "success", "reason": "none", "detail": "", "attempts": 1,
             "confirmed": True, "back_after_s": 4.0},
            {"ip": "10.0.0.9", "id": "d9", "result": "skipped", "reason": "excluded", "detail": "", "attempts": 0},
            {"ip": "10.0.0.8", "id": "d8", "result": "error", "reason": "not_started",
             "detail": "not started: the run stopped before its turn", "attempts": 0, "halted": True},
            {"ip": "10.0.0.10", "id": "d10", "mac": "02:00:00:00:00:0a", "result": "skipped", "reason": "missing",
             "detail": "", "attempts": 0, "last_seen": "2027-01-01T10:00:00.000Z"},
        ])
        counts = ketra_site.ketra_upgrade_counts(summary)
        # A known device that did not answer is named, and is no device of the run.
        self.assertEqual((counts["missing"], counts["missing_names"]),
                         (1, ["d10 (10.0.0.10, last seen 2027-01-01T10:00:00.000Z)"]))
        self.assertEqual({k: counts[k] for k in ("devices", "succeeded", "skipped", "excluded", "failed",
                                                 "not_started", "contacted")},
                         {"devices": 8, "succeeded": 2, "skipped": 1, "excluded": 1, "failed": 3, "not_started": 1,
                          "contacted": 5})
        self.assertEqual(counts["problems"], [
            "10.0.0.4 (d4): failure, the device reported failure",
            "10.0.0.5: error, connection refused",
            "10.0.0.6 (d6): success, did not come back after its reboot",
        ])

    def test_no_summary_counts_nothing(self):
        # ketra prints no summary when nothing could be started (exit code 2).
        for stdout in ("", "  \n"):
            counts = ketra_site.ketra_upgrade_counts(stdout)
            self.assertEqual((counts["devices"], counts["failed"], counts["problems"]), (0, 0, []))


class ImageProblemTest(unittest.TestCase):
    """Against the devices' CRC-32 as ketra computes it: from 0, b"abc" is
    0xCA6598D0."""

    def image(self, body, image_len=None, image_crc=0xCA6598D0, trailer_size=204):
        trailer = bytearray(b"\x5a" * trailer_size)
        if trailer_size >= 12:
            struct.pack_into("<II", trailer, 4, len(body) if image_len is None else image_len, image_crc)
        handle = tempfile.NamedTemporaryFile(delete=False)
        self.addCleanup(pathlib.Path(handle.name).unlink)
        handle.write(body + bytes(trailer))
        handle.close()
        return handle.name

    def test_each_kind_of_file(self):
        cases = [
            ("good", self.image(b"abc"), ""),
            ("a body in pieces larger than one read", None, ""),
            ("damaged", self.image(b"abd"), "it is damaged: its body's CRC-32 is 0x"),
            ("image_len beyond the body", self.image(b"abc", image_len=4), "its trailer's image_len (4) is larger"),
            ("shorter than a trailer", self.image(b"", trailer_size=100), "it is 100 bytes long, shorter than"),
            ("missing", "/nonexistent/fw.img", "cannot read it: No such file or directory"),
        ]
        big = b"\x01\x02\x03" * 700000  # 2.1 MB: three reads
        crc = ketra_site._crc32_raw(big[:1000000])
        crc = ketra_site._crc32_raw(big[1000000:], crc)
        cases[1] = (cases[1][0], self.image(big, image_crc=ketra_site._crc32_raw(big)), "")
        self.assertEqual(crc, ketra_site._crc32_raw(big))
        for name, path, says in cases:
            with self.subTest(name):
                problem = ketra_site.ketra_image_problem(path)
                self.assertTrue(problem.startswith(says) if says else problem == "", problem)


def history_line(ip, start, result="success", run="r1"):
    return json.dumps({"v": 1, "program": "ketra", "start": start, "end": start, "ip": ip, "id": "dev-" + ip[-1],
                       "mac": None, "image": {"name": "fw.img", "sha256": IMAGE}, "result": result, "run": run})


class RoleTermsTest(unittest.TestCase):
    def test_options_read_as_the_roles_variables(self):
        cases = [
            ("--confirm requires --reboot", "ketra_confirm requires ketra_reboot"),
            ("--wave-pause: must be >= 0", "ketra_wave_pause: must be >= 0"),
            ("--waves: '0' is out of range", "ketra_waves: '0' is out of range"),
            ("more than the 2 --max-failures allows; 5 devices were never started (once the cause is found, "
             "run again with --skip-done to go on)",
             "more than the 2 ketra_max_failures allows; 5 devices were never started (once the cause is found, "
             "run the playbook again: with ketra_skip_done, on by default, it goes on)"),
            ("--range 10.0.0.0/24 needs --all", "ketra_ranges 10.0.0.0/24 needs --all"),
            ("--retries-like words stay: --retries2", "--retries-like words stay: --retries2"),
        ]
        for said, meant in cases:
            with self.subTest(said):
                self.assertEqual(ketra_site.ketra_in_role_terms(said), meant)


class HistoryCopyTest(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, lines):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(line + "\n" for line in lines))
        return str(path)

    def test_the_copy_keeps_every_record_and_takes_only_new_ones(self):
        old = [history_line("10.0.0.1", "2026-12-01T10:00:00.000Z"), history_line("10.0.0.2", "2026-12-01T10:00:01.000Z")]
        copy = self.write("site/history.jsonl", old + ["not json"])
        # The site's history now: one of the old records, the same again, and a new one.
        new = history_line("10.0.0.1", "2026-12-02T10:00:00.000Z", run="r2")
        fetched = self.write("site/history.fetched.jsonl", [old[1], old[1], new])
        self.assertEqual(ketra_history.merge(copy, fetched), (1, 4))
        self.assertEqual(pathlib.Path(copy).read_text().splitlines(), old + ["not json", new])
        self.assertEqual(oct(pathlib.Path(copy).stat().st_mode & 0o777), "0o600")
        self.assertEqual(ketra_history.merge(copy, fetched), (0, 4))  # nothing new: left as it is
        # A first copy is the site's history as it stands.
        first = str(self.dir / "other/history.jsonl")
        (self.dir / "other").mkdir()
        self.assertEqual(ketra_history.merge(first, fetched), (2, 2))

    def test_the_fleet_file_holds_every_site_oldest_first(self):
        self.write("a/history.jsonl", [history_line("10.0.0.1", "2026-12-01T10:00:02.000Z")])
        self.write("b/history.jsonl", [history_line("10.0.1.1", "2026-12-01T10:00:01.000Z"), "garbage"])
        dest = str(self.dir / "fleet.jsonl")
        (self.dir / "never-reached").mkdir()
        self.assertEqual(ketra_history.fleet(str(self.dir), dest), (True, 2))
        records = [json.loads(l) for l in pathlib.Path(dest).read_text().splitlines()]
        self.assertEqual([(r["site"], r["ip"]) for r in records], [("b", "10.0.1.1"), ("a", "10.0.0.1")])
        self.assertEqual(ketra_history.fleet(str(self.dir), dest), (False, 2))


if __name__ == "__main__":
    unittest.main()
