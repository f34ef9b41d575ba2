#pragma once

// Texts the files subsystem raises or prints, each kept once here.

namespace Orvex::FilesMessages
{
	// Asserts
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";

	// Streams
	inline constexpr char16_t EndOfFile[] = u"End of file reached.";
	inline constexpr char16_t NoReadPermission[] = u"Stream has no read permission.";
	inline constexpr char16_t ReadError[] = u"Stream read error.";
	inline constexpr char16_t NoWritePermission[] = u"Stream has no write permission.";
	inline constexpr char16_t WriteError[] = u"Stream write error.";
	inline constexpr char16_t SeekOutOfBounds[] = u"Seek position outside of file bounds.";
	inline constexpr char16_t IllegalWriteSize[] = u"Illegal stream write size.";
	inline constexpr char16_t CloseError[] = u"Error closing file.";
	inline constexpr char16_t StreamClosed[] = u"Stream is closed.";
	// Writing to the reading end of a child process's pipe.
	inline constexpr char16_t PipeNoWritePermission[] = u"Stream does not have write permission.";

	// Memory streams and stream windows
	inline constexpr char16_t BufferStreamOverrun[] = u"BufferStream overrun error.";
	inline constexpr char16_t StreamBufferResize[] = u"StreamBuffers cannot be resized.";

	// Buffers
	inline constexpr char16_t IllegalBufferOffset[] = u"Illegal buffer offset.";
	inline constexpr char16_t MemoryCopyOverlap[] = u"Memory copy overlap.";
	inline constexpr char16_t StaticBankResize[] = u"Cannot resize static bank.";
	inline constexpr char16_t BufferResizeError[] = u"Buffer resize error.";

	// Paths and the file system
	inline constexpr char16_t CurrentDirFailed[] = u"Warning: Failed to get current directory.  Check directory permissions.";
	inline constexpr char16_t CopyFileSame[] = u"CopyFile source and destination are the same.";
	// Followed by the path in double quotes and a full stop.
	inline constexpr char16_t FailedToReadFile[] = u"Error: Failed to read file ";
	inline constexpr char16_t FailedToWriteFile[] = u"Error: Failed to write file ";
}

namespace Orvex::FilesMessages
{
	// Runtime errors
	inline constexpr char RuntimeErrorTitle[] = "Runtime Error";
}

namespace Orvex::FilesMessages
{
	// Web cache. Followed by the folder in double quotes and a full stop.
	inline constexpr char16_t FailedToCreateDirectory[] = u"Error: Failed to create directory ";
}

namespace Orvex::FilesMessages
{
	// Network
	inline constexpr char16_t NetworkStartFailed[] = u"Failed to initialize enet.";
	inline constexpr char16_t ClientHostFailed[] = u"Failed to create client.";
	// Followed by the packet's length in bytes.
	inline constexpr char16_t PacketDataSize[] = u"data size: ";
	inline constexpr char16_t PeerDisconnected[] = u"Disconnected...";
	inline constexpr char16_t EmptyPacket[] = u"Error: Empty packet received?";
}

namespace Orvex::FilesMessages
{
	// Packages. Followed by the path in double quotes.
	inline constexpr char16_t LoadingPackage[] = u"Loading package ";
	inline constexpr char16_t UnloadingPackage[] = u"Unloading package ";
}

namespace Orvex::FilesMessages
{
	// Built-in files
	inline constexpr char16_t BufferCannotBeNull[] = u"Buffer cannot be NULL";
}
