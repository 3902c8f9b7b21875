#!/usr/bin/python3
"""Keeps the controller's copies of the sites' upgrade histories.

action=merge: appends to the copy at `copy` every record of the journal just
fetched from the site (`fetched`) that the copy does not hold yet, judged by
the record's own identity (program, start, end, device, image, run), so that a
copy keeps every record it ever had, whoever ran ketra at the site and
whatever the site's journal holds now.

action=fleet: writes `dest`, every record of every site's copy in
`results_dir` (each RESULTS_DIR/SITE/history.jsonl, whichever sites this run
reached) with its site added as "site", oldest first as ketra appends them (so
`ketra history --history dest` lists the newest first).

Files are written whole beside their place and renamed into it, 0600.
"""

import json
import os
import tempfile

try:
    from ansible.module_utils.basic import AnsibleModule
except ImportError:  # the rules alone, tested without Ansible
    AnsibleModule = None

DOCUMENTATION = r"""
module: ketra_history
short_description: merges the upgrade histories fetched from ketra sites
options:
  action: {type: str, required: true, choices: [merge, fleet]}
  copy: {type: path}
  fetched: {type: path}
  results_dir: {type: path}
  dest: {type: path}
"""


def _lines(path):
    try:
        with open(path, "rb") as f:
            return [line.rstrip(b"\n") for line in f if line.strip()]
    except FileNotFoundError:
        return []


def _identity(line):
    try:
        r = json.loads(line)
    except ValueError:
        return ("line", line)
    if not isinstance(r, dict):
        return ("line", line)
    image = r.get("image") if isinstance(r.get("image"), dict) else {}
    return (r.get("program"), r.get("start"), r.get("end"), r.get("ip"), r.get("id"), r.get("mac"),
            image.get("sha256"), r.get("run"), r.get("wave"), r.get("result"))


def _write(path, lines):
    folder = os.path.dirname(path) or "."
    handle, temp = tempfile.mkstemp(dir=folder, prefix=".ketra-history.")
    try:
        with os.fdopen(handle, "wb") as f:
            for line in lines:
                f.write(line + b"\n")
        os.chmod(temp, 0o600)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def merge(copy, fetched):
    held = _lines(copy)
    seen = {_identity(line) for line in held}
    added = []
    for line in _lines(fetched):
        key = _identity(line)
        if key not in seen:
            seen.add(key)
            added.append(line)
    if added or not os.path.exists(copy):
        _write(copy, held + added)
    return len(added), len(held) + len(added)


def fleet(results_dir, dest):
    records = []
    sites = [entry.name for entry in os.scandir(results_dir)
             if entry.is_dir(follow_symlinks=False) and os.path.isfile(os.path.join(entry.path, "history.jsonl"))]
    for site in sorted(sites):
        for line in _lines(os.path.join(results_dir, site, "history.jsonl")):
            try:
                r = json.loads(line)
            except ValueError:
                continue
            if isinstance(r, dict):
                r["site"] = site
                records.append(r)
    records.sort(key=lambda r: str(r.get("start", "")))
    lines = [json.dumps(r, separators=(",", ":"), ensure_ascii=False).encode("utf-8") for r in records]
    before = _lines(dest)
    if lines != before:
        _write(dest, lines)
    return lines != before, len(lines)


def main():
    module = AnsibleModule(argument_spec=dict(
        action=dict(type="str", required=True, choices=["merge", "fleet"]),
        copy=dict(type="path"), fetched=dict(type="path"), results_dir=dict(type="path"), dest=dict(type="path")),
        required_if=[("action", "merge", ("copy", "fetched")), ("action", "fleet", ("results_dir", "dest"))])
    p = module.params
    if p["action"] == "merge":
        added, total = merge(p["copy"], p["fetched"])
        module.exit_json(changed=added > 0, added=added, records=total)
    changed, total = fleet(p["results_dir"], p["dest"])
    module.exit_json(changed=changed, records=total)


if __name__ == "__main__":
    main()
