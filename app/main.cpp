/*
 * The runner's result for theApp becomes the exit status of the process.
 */
#include "app/main_app.h"
#include "platform/ui/app.h"

int main(int argc, char** argv) { return platform::ui::run_application(theApp, argc, argv); }
