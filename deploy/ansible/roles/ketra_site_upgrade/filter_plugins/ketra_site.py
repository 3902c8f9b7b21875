"""Filters of the ketra_site_upgrade role.

ketra_upgrade_counts: what one `ketra upgrade --json` at a site came to, for
the line the play shows per site.

ketra_image_problem: why an image must not be sent (its CRC-32 against its
trailer), for the check on the controller before the image is copied anywhere.

ketra_in_role_terms: what ketra said, its options named as the role's variables.

ketra_dry_run: for a run in check mode, how many devices answer a search at a
site and how many of them `ketra upgrade --skip-done` would leave out, worked
out from `ketra search --json` and `ketra history --json` on the controller,
with the rule ketra itself follows:

- a device is left out when the newest record about it with this image (the
  same SHA-256, in either case) says it succeeded: its verdict "succeeded",
  or, in a record of a release that wrote none, a success that did not fail
  to come back after its reboot; a later failure or error with the same image
  undoes that, and records of devices that were never started (the run was
  stopped before their turn) say nothing about the device;
- a record is about a device when both have an id and a mac and these match,
  otherwise (either has no id or no mac) when their ips match: a device's ip
  may change from one visit to the next, its id and mac do not.

Plain Python, so that the test of these rules needs no Ansible.
"""

import json
import os
import re
import struct
import zlib

# An image ends with a 204-byte trailer; its little-endian words at 4 and 8
# say how many body bytes go to the device and their CRC-32.
TRAILER_SIZE = 204
CHUNK = 1 << 20


def _named(entry):
    return bool(entry.get("id")) and bool(entry.get("mac"))


def _succeeded(record):
    """Whether a history record says the device did all that was asked."""
    if "verdict" in record:
        return record["verdict"] == "succeeded"
    return record.get("result") == "success" and (record.get("reboot") or {}).get("confirmed") is not False


def _parse(text_or_value):
    """A JSON text as ketra printed it, or the value Ansible already parsed."""
    if isinstance(text_or_value, str):
        text = text_or_value.strip()
        return json.loads(text) if text else []
    return text_or_value if text_or_value is not None else []


class _NewestResults:
    """The newest result about each device, found by hashing the records once
    instead of comparing every device with every record (a site's history may
    hold years of them)."""

    def __init__(self, history, image_sha256):
        sha = image_sha256.lower()
        self._by_name = {}          # (id, mac) -> (position, result), named records
        self._unnamed_by_ip = {}    # ip -> (position, result), records without both
        self._by_ip = {}            # ip -> (position, result), every record
        for position, record in enumerate(history):  # newest first, as ketra lists them
            image = record.get("image") or {}
            if record.get("reason") == "not_started" or str(image.get("sha256", "")).lower() != sha:
                continue
            seen = (position, _succeeded(record))
            ip = record.get("ip")
            if _named(record):
                self._by_name.setdefault((record["id"], record["mac"]), seen)
            else:
                self._unnamed_by_ip.setdefault(ip, seen)
            self._by_ip.setdefault(ip, seen)

    def of(self, device):
        """Whether the newest record about the device says it succeeded, or
        None without one."""
        ip = device.get("ip")
        if _named(device):
            found = [hit for hit in (self._by_name.get((device["id"], device["mac"])),
                                     self._unnamed_by_ip.get(ip)) if hit is not None]
        else:
            found = [self._by_ip[ip]] if ip in self._by_ip else []
        return min(found)[1] if found else None


def ketra_dry_run(devices, history, image_sha256):
    """{"answer": devices that would be upgraded without --skip-done, once per
    address as `ketra upgrade --all` takes them, "left_out": of these, the
    ones --skip-done leaves out}."""
    targets = {}
    for device in _parse(devices):
        targets.setdefault(device.get("ip"), device)
    newest = _NewestResults(_parse(history), image_sha256)
    left_out = sum(1 for device in targets.values() if newest.of(device) is True)
    return {"answer": len(targets), "left_out": left_out}


def ketra_upgrade_counts(summary):
    """Counts of a `ketra upgrade --json` summary and, in words, each device
    that did not succeed: a device counts as a success only once it also came
    back after its reboot, when that was checked (--confirm). Devices a run
    never started (it halted, or was stopped) are counted apart: nothing was
    tried on them. Known devices that did not answer the search are not
    devices of the run: they are counted and named apart, as missing."""
    counts = {"devices": 0, "succeeded": 0, "skipped": 0, "excluded": 0, "failed": 0, "not_started": 0,
              "contacted": 0, "problems": [], "missing": 0, "missing_names": []}
    for entry in _parse(summary):
        # A known device that did not answer the search: named, never counted.
        if entry.get("result") == "skipped" and entry.get("reason") == "missing":
            counts["missing"] += 1
            counts["missing_names"].append("%s (%s, last seen %s)" % (
                entry.get("id") or entry.get("ip", "?"), entry.get("ip", "?"), entry.get("last_seen", "?")))
            continue
        counts["devices"] += 1
        if entry.get("attempts", 0) > 0:
            counts["contacted"] += 1
        result = entry.get("result")
        if result == "skipped" and entry.get("reason") == "excluded":
            counts["excluded"] += 1
        elif result == "skipped":
            counts["skipped"] += 1
        elif entry.get("reason") == "not_started" and entry.get("attempts", 0) == 0:
            counts["not_started"] += 1
        elif entry.get("verdict", "succeeded" if result == "success" and entry.get("confirmed") is not False
                       else "failed") == "succeeded":
            counts["succeeded"] += 1
        else:
            counts["failed"] += 1
            name = entry.get("ip", "?") + (" (%s)" % entry["id"] if entry.get("id") else "")
            said = entry.get("detail") or entry.get("reason") or ""
            if entry.get("verdict") == "stopped" or (result == "success" and entry.get("confirmed") is None):
                said = "interrupted before it came back after its reboot"
            elif result == "success":
                said = "did not come back after its reboot"
            counts["problems"].append("%s: %s%s" % (name, result, ", " + said if said else ""))
    return counts


def _crc32_raw(data, crc=0):
    """The devices' CRC-32: zlib's polynomial, from the given value, with no
    inversion on entry or exit (from 0, b"abc" gives 0xCA6598D0)."""
    return zlib.crc32(data, crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


def ketra_image_problem(path):
    """Why the image file at path must not be sent, in words; "" when its
    body matches its trailer's CRC-32. The check ketra makes before sending,
    for a controller without ketra: it reads the file once, in pieces."""
    try:
        with open(path, "rb") as image:
            size = os.fstat(image.fileno()).st_size
            if size < TRAILER_SIZE:
                return "it is %d bytes long, shorter than the %d-byte trailer every image ends with" % (
                    size, TRAILER_SIZE)
            body_len = size - TRAILER_SIZE
            crc, left = 0, body_len
            while left > 0:
                piece = image.read(min(CHUNK, left))
                if not piece:
                    return "it could not be read completely"
                crc = _crc32_raw(piece, crc)
                left -= len(piece)
            trailer = image.read(TRAILER_SIZE)
    except OSError as e:
        return "cannot read it: %s" % e.strerror
    if len(trailer) != TRAILER_SIZE:
        return "it could not be read completely"
    image_len, image_crc = struct.unpack_from("<II", trailer, 4)
    if image_len > body_len:
        return "its trailer's image_len (%d) is larger than its body (%d bytes)" % (image_len, body_len)
    if crc != image_crc:
        return ("it is damaged: its body's CRC-32 is 0x%08X but its trailer says 0x%08X; "
                "get a fresh copy of the image" % (crc, image_crc))
    return ""


# ketra's options and the role's variables that set them.
ROLE_VARIABLES = {
    "--skip-done": "ketra_skip_done", "--reboot": "ketra_reboot", "--confirm": "ketra_confirm",
    "--jobs": "ketra_jobs", "--retries": "ketra_retries", "--stall-timeout": "ketra_stall_timeout",
    "--waves": "ketra_waves", "--wave-pause": "ketra_wave_pause", "--max-failures": "ketra_max_failures",
    "--exclude": "ketra_exclude", "--wait": "ketra_wait", "--interface": "ketra_interface",
    "--range": "ketra_ranges", "--rate": "ketra_rate", "--history": "ketra_history",
}


def ketra_in_role_terms(text):
    """What ketra said, with each of its options named by the role variable
    that sets it ("--confirm requires --reboot" reads "ketra_confirm requires
    ketra_reboot"), and the advice to run again with --skip-done as the
    role's."""
    text = str(text).replace("run again with --skip-done to go on",
                             "run the playbook again: with ketra_skip_done, on by default, it goes on")
    # Longest first, so that --wave-pause is not read as --wave.
    for option in sorted(ROLE_VARIABLES, key=len, reverse=True):
        text = re.sub(re.escape(option) + r"(?![\w-])", ROLE_VARIABLES[option], text)
    return text


class FilterModule:
    def filters(self):
        return {
            "ketra_dry_run": ketra_dry_run,
            "ketra_image_problem": ketra_image_problem,
            "ketra_in_role_terms": ketra_in_role_terms,
            "ketra_upgrade_counts": ketra_upgrade_counts,
        }
