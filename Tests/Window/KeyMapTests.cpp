/*
 * Checks the stateless lookups that turn X KeySyms into key codes and characters, using tables of
 * input and expected result. A result of 0 means that the KeySym has no key or no character, and a
 * failing case prints its KeySym in hexadecimal.
 */
#include <gtest/gtest.h>

#include <Orvex.h>
#include <Platform/KeyMap.h>

using namespace Orvex;
using namespace Orvex::Platform;

// KeySym values as the X protocol numbers them.
TEST(KeyMapTest, KeySymsBecomeKeyCodes)
{
	struct Case
	{
		uint32_t keysym;
		int32_t key;
	};
	// Several KeySyms may share one key: both cases of a letter, the left and right shift, or
	// Enter on the main block and on the keypad.
	const Case cases[] = {
		{0x61, KEY_A}, {0x41, KEY_A}, {0x7a, KEY_Z}, {0x30, KEY_D0}, {0x39, KEY_D9}, {0xffbe, KEY_F1}, {0xffc9, KEY_F12},
		{0xffaa, KEY_NUMPADMULTIPLY}, {0xffab, KEY_NUMPADADDITION}, {0xffad, KEY_NUMPADSUBTRACT}, {0xffae, KEY_NUMPADPERIOD},
		{0xffaf, KEY_NUMPADDIVIDE}, {0xffb0, KEY_NUMPAD0}, {0xffb9, KEY_NUMPAD9}, {0xff8d, KEY_ENTER}, {0xff9c, KEY_END},
		{0xff08, KEY_BACKSPACE}, {0xff09, KEY_TAB}, {0xff0d, KEY_ENTER}, {0xff1b, KEY_ESCAPE}, {0x20, KEY_SPACE},
		{0xffe1, KEY_SHIFT}, {0xffe2, KEY_SHIFT}, {0xffe3, KEY_CONTROL}, {0xffe9, KEY_ALT}, {0xffe5, KEY_CAPSLOCK},
		{0xff55, KEY_PAGEUP}, {0xff56, KEY_PAGEDOWN}, {0xff50, KEY_HOME}, {0xff57, KEY_END}, {0xff51, KEY_LEFT},
		{0xff52, KEY_UP}, {0xff53, KEY_RIGHT}, {0xff54, KEY_DOWN}, {0xff63, KEY_INSERT}, {0xffff, KEY_DELETE},
		{0xff7f, KEY_NUMLOCK}, {0x3b, KEY_SEMICOLON}, {0x3d, KEY_EQUALS}, {0x2c, KEY_COMMA}, {0x2d, KEY_SUBTRACT},
		{0x2e, KEY_PERIOD}, {0x2f, KEY_SLASH}, {0x60, KEY_TILDE}, {0x5b, KEY_OPENBRACKET}, {0x5c, KEY_BACKSLASH},
		{0x5d, KEY_CLOSEBRACKET}, {0x27, KEY_QUOTES}, {0x3c, KEY_OEM102}, {0xffeb, KEY_LWIN},
		{0x1008ff13, 0}, {0, 0}};
	for (const Case& c : cases) EXPECT_EQ(KeySymToKeyCode(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(KeyMapTest, KeySymsTypeTheirCharacters)
{
	struct Case
	{
		uint32_t keysym;
		int32_t character;
	};
	// Unlike key codes, characters keep their case. Latin-1 values stand for themselves, and a
	// KeySym from 0x1000000 up carries a Unicode code point, so 0x100263a gives 0x263a.
	const Case cases[] = {
		{0x61, 'a'}, {0x41, 'A'}, {0xe9, 0xe9}, {0x100263a, 0x263a}, {0x101f600, 0x1f600}, {0x20ac, 0x20ac},
		{0xff08, 8}, {0xff09, 9}, {0xff0d, 13}, {0xff1b, 27}, {0xffaa, '*'}, {0xffb5, '5'}, {0xff51, 0}, {0xffe1, 0}};
	for (const Case& c : cases) EXPECT_EQ(KeySymToCharacter(c.keysym), c.character) << std::hex << c.keysym;
	EXPECT_TRUE(IsKeypadKeySym(0xffb0));
	// 0xff9c and 0xff57 both map to KEY_END, so this check is what tells the keypad's End from the
	// main one.
	EXPECT_TRUE(IsKeypadKeySym(0xff9c));
	EXPECT_FALSE(IsKeypadKeySym(0xff57));
}
