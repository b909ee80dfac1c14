#include "app_shell/startup.h"

int main(int argc, char** argv) { return shell::GuiEntryPoint(argc, argv); }
