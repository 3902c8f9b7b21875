"""Names the sites a rollout never tried.

When a batch of sites fails (every site of it, or more than the play's
max_fail_percentage), Ansible starts no further batch and leaves the sites of
those batches out of its recap without a word: a reader of the recap cannot
tell a site that was never upgraded from one that is not in the inventory.
This callback, which comes with the role and needs no enabling, says at the
end of the run which sites of each play that uses the role were never tried,
and how to go on with them.
"""

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = """
    name: ketra_untried_sites
    type: notification
    short_description: names the sites a stopped rollout never tried
    description:
      - At the end of a playbook, lists the hosts of each play using the
        ketra_site_upgrade role that were never tried because an earlier
        batch of the play failed.
"""

ROLE = "ketra_site_upgrade"


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "notification"
    CALLBACK_NAME = "ketra_untried_sites"
    CALLBACK_NEEDS_ENABLED = False

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._plays = []

    def v2_playbook_on_play_start(self, play):
        if any(role.get_name() == ROLE for role in play.get_roles()):
            self._plays.append(play)

    def v2_playbook_on_stats(self, stats):
        tried = set(stats.processed)
        untried = []
        for play in self._plays:
            inventory = play._variable_manager._inventory
            # The play's own hosts as --limit leaves them, whatever batch the
            # inventory was last narrowed to.
            for host in inventory.get_hosts(play.hosts, ignore_restrictions=True):
                if host.name not in tried and host.name not in untried:
                    untried.append(host.name)
        if not untried:
            return
        count = len(untried)
        self._display.display(
            "ketra: %d %s never tried, because the rollout stopped before %s batch: %s. "
            "Once the cause is found, run the playbook again (with ketra_skip_done, on by "
            "default, devices already upgraded are left out), or for these alone with --limit %s"
            % (count, "site was" if count == 1 else "sites were", "its" if count == 1 else "their",
               ", ".join(untried), ",".join(untried)),
            color="bright red", stderr=False)
