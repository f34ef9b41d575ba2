#pragma once

#include <memory>
#include <vector>

#include "Classes/Core/WString.h"
#include "Page.h"

namespace Orvex
{
	class Button;
	class Panel;
	class TextField;
}

namespace Orvex::Hub
{
	// The settings page: how project files are compared and updated from templates, two options
	// and the sign-out button. Every edit goes into the client settings at once; the file is
	// written when the launcher ends. The main loop handles the sign-out button.
	//
	// Layout (pixels before the scale; W the page's width): title at 0, 20; the two check boxes
	// at 0, 80 and 0, 120; then caption and field pairs, fields W - 20 wide and following the
	// page's sides: diff command 184, extensions 248, re-copy 312, never updated 376; "Sign out"
	// at 0, 416.
	class SettingsPanel : public Page
	{
	public:
		using Page::Page;

		std::shared_ptr<TextField> diffCommandField;
		std::shared_ptr<TextField> neverCopyFilesField;
		std::shared_ptr<TextField> textFileExtensionsField;
		std::shared_ptr<Button> manualRunScriptsBox;
		std::shared_ptr<Button> signOutButton;
		std::shared_ptr<Button> analyticsBox;
		// Shown only; nothing keeps its text.
		std::shared_ptr<TextField> recopyField;

		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;
		bool HandleEvent(const Event& event) override;

		// The normal forms the page stores. Extensions: trimmed, lower case, one leading dot
		// dropped, empty ones skipped, ordered by code unit without duplicates. Never-updated
		// names: trimmed, in the typed order, empty and repeated ones kept.
		static std::vector<WString> ParseExtensions(const WString& text);
		static std::vector<WString> ParseNeverCopyFiles(const WString& text);
		static const std::vector<WString>& DefaultExtensions();
		static const std::vector<WString>& DefaultNeverCopyFiles();
		static WString Join(const std::vector<WString>& entries);
	};
}
