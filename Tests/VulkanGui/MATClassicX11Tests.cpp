#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBuilders.h>

using namespace Orvex;

namespace
{
	void MATClassicX11Put(std::string& bytes, uint32_t value)
	{
		for (int i = 0; i < 4; ++i) bytes += char(uint8_t(value >> (8 * i)));
	}

	// An 8 x 8 RGBA texture of orange and white squares of 2 x 2 texels, as a DDS file.
	std::string MATClassicX11Checker()
	{
		std::string bytes = "DDS ";
		const uint32_t header[] = {124, 0x1007, 8, 8, 0, 0, 0};
		for (const uint32_t value : header) MATClassicX11Put(bytes, value);
		for (int i = 0; i < 11; ++i) MATClassicX11Put(bytes, 0);
		const uint32_t format[] = {32, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x1000, 0, 0, 0, 0};
		for (const uint32_t value : format) MATClassicX11Put(bytes, value);
		for (int y = 0; y < 8; ++y)
		{
			for (int x = 0; x < 8; ++x)
			{
				const bool orange = ((x / 2) + (y / 2)) % 2 == 0;
				bytes += char(255);
				bytes += char(orange ? 128 : 255);
				bytes += char(orange ? 0 : 255);
				bytes += char(255);
			}
		}
		return bytes;
	}
}

using MATClassicX11Test = VulkanX11::WorldWindowTest;

// A material file of the older generation on a box: its texture from the file's own folder in
// slot 0, drawn by the classic family the reader gives it, through the world's render call into
// a window, as the reference image shows it.
TEST_F(MATClassicX11Test, MaterialFileDrawsATexturedBoxWithTheClassicFamily)
{
	std::string pattern = (std::filesystem::temp_directory_path() / "orvex-mat-XXXXXX").string();
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	const std::filesystem::path dir = pattern;
	std::ofstream(dir / "checker.tex", std::ios::binary) << MATClassicX11Checker();
	std::ofstream(dir / "box.mat") << "//Fenwold Material File\ntexture0=abstract::checker.tex\ndiffuse=1,1,1,1\nspecular=0\nroughness=1\n";

	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"MAT", 240, 240));
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);
	auto material = LoadMaterial(WString((dir / "box.mat").string()));
	ASSERT_TRUE(material);
	ASSERT_TRUE(material->GetShaderFamily());
	EXPECT_GE(material->GetShaderFamily()->GetPath().Find(u"Classic.json"), 0);
	ASSERT_TRUE(material->GetTexture(0));
	auto box = CreateBox(world);
	ASSERT_TRUE(box);
	box->SetMaterial(material, true);
	box->SetPosition(0.0f, 0.0f, 2.2f);
	box->SetRotation(25.0f, 35.0f, 0.0f);

	ExpectWorldShowsReference("mat-classic-box");

	std::error_code ignored;
	std::filesystem::remove_all(dir, ignored);
}
