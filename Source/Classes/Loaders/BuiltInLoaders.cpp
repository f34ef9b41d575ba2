/*
 * Builds the fixed table of file readers the engine starts with, each entry pairing a list and a
 * class name with a factory that returns a new loader as a shared_ptr to the base class. No loader
 * is constructed until a caller runs an entry's create function. Entries of one list keep their
 * order here, so a texture lookup that follows the table tries DDS before TEX.
 */
#include "BuiltInLoaders.h"

#include "DDSTextureLoader.h"
#include "GLTFModelLoader.h"
#include "GMFModelLoader.h"
#include "MATMaterialLoader.h"
#include "MDLModelLoader.h"
#include "OBJModelLoader.h"
#include "TEXTextureLoader.h"
#include "WAVSoundLoader.h"

namespace Orvex::Core
{
	const std::vector<BuiltInLoader>& BuiltInLoaders()
	{
		// A reader joins by giving its entry a factory; the order here is the lookup order.
		static const std::vector<BuiltInLoader> loaders = {
			{LoaderList::Textures, "DDSTextureLoader", [] { return std::shared_ptr<Loader>(std::make_shared<DDSTextureLoader>()); }},
			{LoaderList::Textures, "TEXTextureLoader", [] { return std::shared_ptr<Loader>(std::make_shared<TEXTextureLoader>()); }},
			{LoaderList::Sounds, "WAVSoundLoader", [] { return std::shared_ptr<Loader>(std::make_shared<WAVSoundLoader>()); }},
			{LoaderList::Models, "GMFModelLoader", [] { return std::shared_ptr<Loader>(std::make_shared<GMFModelLoader>()); }},
			{LoaderList::Models, "MDLModelLoader", [] { return std::shared_ptr<Loader>(std::make_shared<MDLModelLoader>()); }},
			{LoaderList::Models, "GLTFModelLoader", [] { return std::shared_ptr<Loader>(std::make_shared<GLTFModelLoader>()); }},
			{LoaderList::Models, "OBJModelLoader", [] { return std::shared_ptr<Loader>(std::make_shared<OBJModelLoader>()); }},
			{LoaderList::Materials, "MATMaterialLoader", [] { return std::shared_ptr<Loader>(std::make_shared<MATMaterialLoader>()); }},
		};
		// The table is a function-local static, filled once on the first call even when threads
		// race to it, so the reference stays valid until the program ends.
		return loaders;
	}
}
