// Window layouts in the classic text form (UTF-8):
//
//   object Form1: TForm1
//     Caption = 'Title'#13#10'line two'       // text: '...' and #code glued
//     Font.Style = [fsBold]                    // sub-object property, set
//     Items.Strings = ( 'a' 'b' )              // list
//     Columns = < item Width = 80 end >        // collection
//     Glyph.Data = { 0A1B2C }                  // binary, hex
//     PopupMenu = Menu1                        // reference, fixed up later
//     OnClick = Button1Click                   // the root's published method
//     object Button1: TButton [0]              // nested component (order)
//     end
//   end
//
// A string is ANSI (each character one byte in the ANSI code page) when
// every character is ASCII or written as #0..#255; any other character (as
// text or #code) makes it a UTF-16 string. Integers may be $hex (up to 8
// digits are a 32-bit value, so $FF00000F is negative). "//" starts a
// comment outside strings.
//
// The build turns each layout file (app/forms/*.kform, tests/<dir>/forms/*.kform)
// into an RCDATA resource named after its root class; a form reads its own
// resources when it is made (LoadLayout).
#pragma once

#include <string>
#include <string_view>

#include "platform/Filer.h"

KESTR_EXCEPTION(EParserError, Exception);

// Text to the stored form (EParserError "... on line N" on bad text).
void ObjectTextToBinary(std::wstring_view text, TStream& output);
// The stored form (from its current position) back to text.
std::wstring ObjectBinaryToText(TStream& input);

// Reads a layout given as text into root (properties, components, fixups,
// Loaded).
void ReadComponentText(std::wstring_view text, TComponent* root, TLoadSession* session = nullptr);
// Reads the layout resource resName (RCDATA, UTF-8 text) of the executable.
// EResNotFound "Resource %s not found" when there is none.
void ReadComponentRes(const std::wstring& resName, TComponent* instance, TLoadSession* session = nullptr);

// Reads the layout resources named after instance's class and its ancestors
// below rootAncestor, ancestors first (an inherited form's layout then
// adjusts its ancestor's with "inherited" objects), then fixes up references
// and calls Loaded once for every component. False when no class had one.
bool InitInheritedComponent(TComponent* instance, const TClassInfo& rootAncestor);
// The same, raising EResNotFound "Resource TClassName not found" when no
// layout exists: what a form calls as it is made.
void LoadLayout(TComponent* instance, const TClassInfo& rootAncestor);
