"""Shows how far each site has got while its devices are upgraded.

The role asks every ketra_poll_interval seconds whether a site's upgrade is
over; Ansible's own line for such an ask says only that it is retrying. This
callback, which comes with the role and needs no enabling, adds what ketra
said last at that site: "site-a: 17 of 40 done, 2 failed, 8 in progress,
0:42 elapsed, about 1:20 left, 48 MB/s".
"""

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = """
    name: ketra_site_progress
    type: notification
    short_description: how far a site's upgrade has got, at every poll
    description:
      - While the ketra_site_upgrade role waits for a site's upgrade, shows
        ketra's latest count line for that site at every poll.
"""

WAIT_TASK = "Wait for the site's upgrade"


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "notification"
    CALLBACK_NAME = "ketra_site_progress"
    CALLBACK_NEEDS_ENABLED = False

    def v2_runner_retry(self, result):
        if not result._task.get_name().endswith(WAIT_TASK):
            return
        lines = [line for line in str(result._result.get("stdout", "")).splitlines()
                 if line and not line.startswith("{")]
        said = lines[-1] if lines else "started"
        self._display.display("%s: %s" % (result._host.get_name(), said), stderr=False)
