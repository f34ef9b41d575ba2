#pragma once

#include <cstdint>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/String.h"
#include "Classes/Core/WString.h"

namespace Orvex::Hub
{
	// The signed-in account remembered between runs: a JSON object ("authenticationToken", "id",
	// "group") kept in "user.dat" in the engine's data folder. The file is bound to this machine
	// by its id, padded with random text of random length (so no two saves are alike) and
	// scrambled with the user data key; scrambling is no protection of its own, the file is kept
	// 0600 in a 0700 folder. Main thread only.
	class UserData
	{
		String key;
		std::unique_ptr<nlohmann::json> data;

	public:
		explicit UserData(const String& key);
		~UserData();
		UserData(const UserData&) = delete;
		UserData& operator=(const UserData&) = delete;

		// The object itself (null until something is stored or loaded).
		nlohmann::json& Get();

		// Reads, checks and saves back the file. False when there is none, when it belongs to
		// another machine or cannot be read (it is deleted), or when saving it back fails (the
		// object is then as it was).
		bool Load();
		// Writes the object with fresh padding and this machine's id; the object itself is not
		// changed. On failure shows "Failed to save user data." and answers false.
		bool Save();
		// Removes the sign-in from the object and saves.
		bool ForgetSignIn();

		static WString GetFilePath();
	};

	// Removes "authenticationToken", "group" and "id".
	void ClearSignIn(nlohmann::json& record);
	// The machine's registry id, else the computer's name, else the empty text.
	WString GetMachineId();
	// count characters of 0-9, A-Z and a-z from the C library's generator.
	String RandomString(int32_t count);
}
