#pragma once

// Texts the loaders and plug-ins print, each kept once here. Paths follow in double quotes where
// a text ends with one.

namespace Orvex::LoadersMessages
{
	// An exception stopped at a loader's boundary: this, then its text.
	inline constexpr char16_t ErrorPrefix[] = u"Error: ";

	// Plug-ins
	inline constexpr char16_t LoadingPlugin[] = u"Loading plugin \"";
	// Followed by the shown path and "\".".
	inline constexpr char16_t UnloadingPlugin[] = u"Unloading plugin \"";
	inline constexpr char16_t CannotReload[] = u"Error: Plugins cannot be reloaded.";
	inline constexpr char16_t FolderDoesNotExist[] = u"Folder does not exist.";
	// Followed by the path, "\" (error ", the system's reason and ")".
	inline constexpr char16_t SystemLoadFailed[] = u"Failed to load plugin \"";
	// Followed by the path and "\".".
	inline constexpr char16_t FailedToLoadLibrary[] = u"Error: Failed to load library \"";
	inline constexpr char16_t ReadStreamMissing[] = u"Error: Required plugin function ReadStream is missing.";
	inline constexpr char16_t FreePackageMissing[] = u"Error: Required plugin function FreePackage is missing.";
	inline constexpr char16_t InfoFunctionMissing[] = u"Error: Plugin info function not found.";
	inline constexpr char16_t InvalidPluginInfo[] = u"Warning: Invalid plugin information.";
	// Followed by the path and "\"".
	inline constexpr char16_t FailedToLoadPlugin[] = u"Error: Failed to load plugin \"";

	// Texture readers and the texture plug-in bridges.
	// DDS: followed by the DXGI number in decimal.
	inline constexpr char16_t DDSUnknownFormat[] = u"Unknown texture format ";
	// TEX
	inline constexpr char16_t TEXUnknownFormat[] = u"Error: Unknown texture format";
	inline constexpr char16_t TEXUnknownTarget[] = u"Error: Unknown texture target";
	// WAV: followed by the count or the bits and ".".
	inline constexpr char16_t WAVUnsupportedChannels[] = u"Error: Unsupported number of channels ";
	inline constexpr char16_t WAVUnsupportedBitRate[] = u"Error: Unsupported bit rate ";
	inline constexpr char16_t WAVNoDataChunk[] = u"Error: No data chunk found.";
	// Plug-in texture blocks: the expected size, MipmapSizeGiven, the size the block gives.
	inline constexpr char16_t MipmapSizeExpected[] = u"Error: Texture reader expected mipmap to be a size of ";
	inline constexpr char16_t MipmapSizeGiven[] = u" but was given a size of ";
	// Saving through plug-ins: followed by the extension.
	inline constexpr char16_t NoPluginForExtension[] = u"Error: No plugin found for file extension ";

	// glTF: the file's own members are named in the texts below, as the format spells them.
	inline constexpr char16_t GLTFBinaryChunkMissing[] = u"Error: Binary chunk ID missing from file.";
	inline constexpr char16_t GLTFBufferNotObject[] = u"Error: Buffer must be object.";
	inline constexpr char16_t GLTFBufferViewNotObject[] = u"Error: BufferView must be object.";
	inline constexpr char16_t GLTFAccessorNotObject[] = u"Error: Accessor must be object.";
	inline constexpr char16_t GLTFMaterialNotObject[] = u"Error: Material must be object.";
	inline constexpr char16_t GLTFMeshNotObject[] = u"Error: Mesh must be object.";
	inline constexpr char16_t GLTFNodeNotObject[] = u"Error: Node must be object.";
	inline constexpr char16_t GLTFSceneNotObject[] = u"Error: Scene must be object.";
	inline constexpr char16_t GLTFUnknownComponentType[] = u"Error: Unknown component type.";
	// The extension's name between these two.
	inline constexpr char16_t GLTFExtensionRequired[] = u"Warning: glTF extension ";
	inline constexpr char16_t GLTFExtensionNotSupported[] = u" is required by the file but not supported by the loader";
	inline constexpr char16_t GLTFRotationNotSupported[] = u"Rotation in KHR_texture_transform glTF extension is not supported";
	// A record that fails a check: this, the record's kind and index, then one of the endings.
	inline constexpr char16_t GLTFRecordError[] = u"Error: glTF ";
	// Followed by the member's name and "\".".
	inline constexpr char16_t GLTFMemberMissing[] = u" lacks a valid \"";
	// Followed by the kind named and its index.
	inline constexpr char16_t GLTFNamesNoSuch[] = u" names no ";
	inline constexpr char16_t GLTFPastBufferView[] = u" reads past the end of its buffer view.";
	inline constexpr char16_t GLTFPastBuffer[] = u" reaches past the end of its buffer's data.";
	inline constexpr char16_t GLTFStrideTooShort[] = u" has a byte stride shorter than its elements.";
	inline constexpr char16_t GLTFUnsupportedType[] = u" has a type that cannot be read here.";
	inline constexpr char16_t GLTFIndexPastVertices[] = u" has an index past its vertices.";
	inline constexpr char16_t GLTFNoData[] = u" has no data: its uri is empty outside a binary container.";
	inline constexpr char16_t GLTFUnsupportedUri[] = u" has a data uri of a kind that holds no buffer.";
	// Followed by the path and "\".".
	inline constexpr char16_t GLTFCannotOpen[] = u" cannot be opened: \"";
	inline constexpr char16_t GLTFUnknownMode[] = u" has an unknown mode.";
	inline constexpr char16_t GLTFNodeOwnAncestor[] = u" is its own ancestor.";
	inline constexpr char16_t GLTFNodeTooDeep[] = u" nests deeper than the loader follows.";
	inline constexpr char16_t GLTFTooManyModels[] = u" is reached more often than the loader follows.";
	inline constexpr char16_t GLTFTooMuchGeometry[] = u" needs more vertices or indices than the loader makes.";
	inline constexpr char16_t GLTFNoScene[] = u"Error: glTF file has no default scene with nodes.";
	// The node dump of LOAD_DUMP_INFO: the indentation, this, the name and a quotation mark; the
	// mesh line is the indentation, two spaces, the count and the second text.
	inline constexpr char16_t GLTFDumpNode[] = u"Node: \"";
	inline constexpr char16_t GLTFDumpMeshes[] = u" meshes";
	// Skins and animations. A bone index between these two.
	inline constexpr char16_t BoneMissing[] = u"Bone ";
	inline constexpr char16_t BoneMissingEnd[] = u" is missing.";
	// Followed by the path in quotation marks.
	inline constexpr char16_t GLTFUnsupportedAnimationType[] = u"Unsupported animation type \"";
	inline constexpr char16_t GLTFInverseBindNotMat4[] = u"Error: Skin inverse bind matrices must be stored as a Mat4 value.";
	inline constexpr char16_t GLTFInverseBindCount[] = u"Error: Skin inverse bind matrices does not match skin joint count.";
	// Followed by the number and ").".
	inline constexpr char16_t GLTFInverseBindComponentType[] = u"Error: Skin inverse bind matrices using wrong component type (";
	inline constexpr char16_t GLTFKeyframeTimesNotScalar[] = u"Error: Keyframe times should be stored as scalar values.";
	// Followed by the number and ")".
	inline constexpr char16_t GLTFKeyframeTimeComponentType[] = u"Error: Invalid keyframe time component type (";
	// Followed by the type in quotation marks.
	inline constexpr char16_t GLTFRotationAccessorType[] = u"Error: Invalid accessor type for rotation \"";
	// Followed by the path, a space and the type in quotation marks.
	inline constexpr char16_t GLTFAccessorTypeFor[] = u"Error: Invalid accessor type for ";
	// Followed by the number and ")".
	inline constexpr char16_t GLTFKeyComponentType[] = u"Error: Invalid key time component type (";
	inline constexpr char16_t GLTFKeyframeCountMismatch[] = u"Error: Keyframe time and frame count do not match.";
	// A channel that names no bone or record: the record error's start, then the animation and
	// channel, and one of the endings above (" names no ...").
	inline constexpr char16_t GLTFChannelNoBone[] = u" drives a node that has no bone.";
	inline constexpr char16_t GLTFTooManyKeyFrames[] = u" needs more key frames than the loader makes.";
	// Legacy MDL model container.
	inline constexpr char16_t MDLNegativeSize[] = u"Error: Model file chunk has a negative size.";
	inline constexpr char16_t MDLPastEnd[] = u"Error: Model file chunk reaches past the end of the file.";
	inline constexpr char16_t MDLTooManyChildren[] = u"Error: Model file chunk has more children than the file has room for.";
	inline constexpr char16_t MDLTooDeep[] = u"Error: Model file chunks nest deeper than the loader follows.";
	inline constexpr char16_t MDLTooLarge[] = u"Error: Model file is larger than its chunk headers can address.";
	// GMF2 models whose records do not fit together; printed after "Error: " and nothing is made.
	inline constexpr char16_t GMFMaterialMissing[] = u"GMF mesh names a material the file does not have.";
	inline constexpr char16_t GMFPolygonSize[] = u"GMF mesh has a polygon size other than 1 to 4.";
	inline constexpr char16_t GMFPartialPolygon[] = u"GMF mesh has an index count that is no multiple of its polygon size.";
	inline constexpr char16_t GMFIndexPastVertices[] = u"GMF mesh has an index past its vertices.";
	inline constexpr char16_t GMFMeshMissing[] = u"GMF node names a mesh the file does not have.";
	inline constexpr char16_t GMFParentMissing[] = u"GMF node names a parent the file does not have.";
	inline constexpr char16_t GMFParentCycle[] = u"GMF node is its own ancestor.";
	inline constexpr char16_t GMFNodeTooDeep[] = u"GMF node nests deeper than the loader follows.";
	// Legacy MAT materials: the header line, and the raw texture value between the two texts.
	inline constexpr char MATHeader[] = "//Fenwold Material File";
	inline constexpr char16_t MATTextureNotFound[] = u"Error: Texture \"";
	inline constexpr char16_t MATTextureNotFoundEnd[] = u"\" not found.";
}
