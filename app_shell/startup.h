#pragma once

// Process start-up and shutdown, in the order they run:
// GuiEntryPoint -> RegisterClasses -> Main -> EarlyStartup (SetSupportsHiDPI,
// the library, InitFileTypes, NewAppInstance, ApplicationAddMenuHandlers)
// -> LateStartup (MakeDefaultView: the splash) -> event loop -> finalisers.
namespace shell {

// The process's GUI entry point: answers the exit status. The command line is
// not handed on: arguments have no effect on the application.
int GuiEntryPoint(int argc, char** argv);

// The class descriptors of the application's windows and menu bar, and an
// empty file-type list.
void RegisterClasses();

// Runs start-up and the event loop. Any error that escapes goes to the
// unhandled-error report, which ends the application with a failure status.
void Main();

void EarlyStartup();
void InitFileTypes();
void NewAppInstance();
void ApplicationAddMenuHandlers();
void LateStartup();
void MakeDefaultView();

// Releases what start-up made (the application object and the windows).
void Finalise();

}  // namespace shell
