#include "BuiltInLoaders.h"

namespace Orvex::Core
{
	const std::vector<BuiltInLoader>& BuiltInLoaders()
	{
		// A reader joins by giving its entry a factory; the order here is the lookup order.
		static const std::vector<BuiltInLoader> loaders = {
			{LoaderList::Textures, "DDSTextureLoader", nullptr},
			{LoaderList::Textures, "TEXTextureLoader", nullptr},
			{LoaderList::Sounds, "WAVSoundLoader", nullptr},
			{LoaderList::Models, "GMFModelLoader", nullptr},
			{LoaderList::Models, "MDLModelLoader", nullptr},
			{LoaderList::Models, "GLTFModelLoader", nullptr},
			{LoaderList::Models, "OBJModelLoader", nullptr},
			{LoaderList::Materials, "MATMaterialLoader", nullptr},
		};
		return loaders;
	}
}
