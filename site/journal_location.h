#pragma once
// Where the history lives: $XDG_STATE_HOME/ketra/history.jsonl, else
// ~/.local/state/ketra/history.jsonl, unless $KETRA_HISTORY names a file. State, not data or cache: it belongs to
// this computer's user, survives updates, and is not worth syncing elsewhere.

#include <string>

namespace site {

// The journal's path for these values of XDG_STATE_HOME and HOME (either may
// be null). A relative or empty XDG_STATE_HOME is ignored, as the XDG rules
// ask; empty when neither gives an absolute folder.
std::string journal_path_for(const char* xdg_state_home, const char* home);

// The journal's path for this process: $KETRA_HISTORY when it is set and not
// empty (one journal that every user of a site shares, or one fetched from a
// site), else the XDG rules above, and when HOME is unset the home folder in
// the user database. Empty when there is none.
std::string default_journal_path();

// Creates the folders above path that are missing, each 0700 (the history
// says which devices a person worked on, and when). 0 when they exist
// afterwards, else the errno of the step that failed.
int make_journal_folders(const std::string& path);

}  // namespace site
