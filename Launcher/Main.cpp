/*
 * Runs the launcher and returns its result as the process's exit code.
 */
#include "Launcher.h"

int main()
{
	Orvex::Hub::Launcher launcher;
	return launcher.Run();
}
