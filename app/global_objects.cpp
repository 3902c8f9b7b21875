// The program's three global objects, defined here together because their
// order matters: the upgrade connection, then the discovery service, then the
// application object that runs the dialog using both. They go in reverse order.

#include "app/main_app.h"
#include "discovery/device_search.h"
#include "upgrade/app_upgrade.h"

// A test build of this file places a mark after each object, constructed just
// after it and destroyed just before, to check the order. The program has none.
#ifdef KETRA_GLOBAL_MARKS
#include KETRA_GLOBAL_MARKS
#define KETRA_MARK_AFTER(object) static GlobalMark object##_mark(#object)
#else
#define KETRA_MARK_AFTER(object)
#endif

AppUpgrade theUpgrade;
KETRA_MARK_AFTER(theUpgrade);
DeviceSearch theSearch;
KETRA_MARK_AFTER(theSearch);
CMainApp theApp(theUpgrade, theSearch);
KETRA_MARK_AFTER(theApp);
