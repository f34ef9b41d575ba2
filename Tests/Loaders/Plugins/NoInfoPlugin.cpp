// A library that is no plug-in: it exports functions, but not GetPluginInfo.
extern "C" void* CreateContext()
{
	return nullptr;
}
