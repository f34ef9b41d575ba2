/*
 * Carries compiled shader bytes from a file to a render-side twin through posted commands.
 * LoadShaderModule looks in the asset cache, and on a miss sets the path and calls Reload, which
 * opens the file and passes the stream to Load. The path has to be set before Load, because the
 * stage is taken from it. Once code has been posted, the destructor leaves the twin to the render
 * thread.
 */
#include "ShaderModule.h"

#include <algorithm>

#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/FileSystem.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Rendering/Vulkan/RenderShaderCommands.h"
#include "AssetsMessages.h"

namespace Orvex
{
	namespace
	{
		void ShaderModulePrintLine(const char16_t* text, const WString& path)
		{
			Print(WString(text) + u" \"" + path.Replace(CurrentDir() + u"/", WString()) + u"\"");
		}
	}

	ShaderModule::ShaderModule()
	{
		classname = "ShaderModule";
		twin = Render::CreateRenderShaderModuleTwin();
	}

	ShaderModule::~ShaderModule()
	{
		// The twin's device module is destroyed on the render thread.
		if (handedover && twin) Render::PostRenderRelease(std::move(twin));
	}

	int32_t ShaderModule::StageOf(const WString& path)
	{
		// The index in this list is the stage number, so the order matters: "pbr.FRAG.spv" is cut
		// to "FRAG.spv", lowered, matches the fifth entry and gives 4.
		static constexpr const char16_t* endings[] = {u"vert.spv", u"tesc.spv", u"tese.spv", u"geom.spv", u"frag.spv", u"comp.spv"};
		if (path.size() < 8) return -1;
		const WString ending = path.Right(8).Lower();
		for (int32_t stage = 0; stage < 6; ++stage)
		{
			if (ending == endings[stage]) return stage;
		}
		return -1;
	}

	void ShaderModule::Reset()
	{
		Render::PostRenderShaderModuleCode(twin, nullptr, 0);
	}

	bool ShaderModule::Reload(int32_t flags)
	{
		if ((flags & LOAD_QUIET) == 0) ShaderModulePrintLine(AssetsMessages::LoadingShaderModule, m_path);
		std::shared_ptr<Stream> stream = m_path.empty() ? nullptr : ReadFile(m_path, LOAD_DEFAULT);
		// Clamped at zero before the cast, since a negative time would turn into a huge unsigned
		// number.
		fileTime = uint64_t(std::max<int64_t>(m_path.empty() ? 0 : FileTime(m_path), 0));
		if (stream == nullptr) return false;
		const bool loaded = Load(stream, flags);
		stream->Close();
		return loaded;
	}

	bool ShaderModule::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const uint64_t position = stream->GetPosition();
		const uint64_t size = stream->GetSize();
		// Takes what is left after the current position: 100 bytes at position 40 give 60. A
		// position at or past the end gives an empty buffer instead of an unsigned wraparound.
		auto code = CreateBuffer(size > position ? size - position : 0);
		if (code->GetSize() != 0 && stream->Read(code->GetData(), code->GetSize()) != code->GetSize()) return false;
		const int32_t stage = StageOf(m_path);
		if (stage < 0) return false;
		handedover = true;
		Render::PostRenderShaderModuleCode(twin, std::move(code), stage);
		Render::PostRenderShaderModulePath(twin, m_path);
		return true;
	}

	std::shared_ptr<Asset> ShaderModule::Copy()
	{
		Assert(false);
		return nullptr;
	}

	const std::shared_ptr<Render::RenderShaderModule>& ShaderModule::GetRenderShaderModule() const
	{
		return twin;
	}

	std::shared_ptr<ShaderModule> LoadShaderModule(const WString& path, int32_t flags)
	{
		bool managed = (flags & LOAD_UNMANAGED) == 0;
		if (auto cached = FindLoadedAsset<ShaderModule>(path, managed)) return cached;
		auto module = std::make_shared<ShaderModule>();
		module->SetPath(path);
		if (!module->Reload(flags))
		{
			if ((flags & LOAD_QUIET) == 0) ShaderModulePrintLine(AssetsMessages::FailedToLoadShaderModule, path);
			module->SetPath(WString());
			return nullptr;
		}
		// Registered after a successful Reload, so a later lookup cannot hand out a module that
		// failed.
		if (managed) module->RegisterLoadedAsset();
		return module;
	}

	std::shared_ptr<ShaderModule> LoadShaderModule(std::shared_ptr<Stream> stream, int32_t flags)
	{
		return nullptr;
	}
}
