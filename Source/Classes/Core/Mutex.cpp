#include "Mutex.h"

namespace Orvex
{
	Mutex::Mutex()
	{
		classname = "Mutex";
	}

	Mutex::~Mutex() = default;

	void Mutex::Lock()
	{
		mutex.lock();
	}

	void Mutex::Unlock()
	{
		mutex.unlock();
	}

	std::shared_ptr<Mutex> CreateMutex()
	{
		return std::make_shared<Mutex>();
	}
}
