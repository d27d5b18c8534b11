// <windows.h> for the whole program. Some of its function macros share
// their names with framework methods (GetObject, TextOut, MessageBox, ...);
// they are removed here, and code that wants the system call names its W
// form explicitly.
#pragma once

#include <windows.h>

#undef GetObject
#undef RegisterClass
#undef UnregisterClass
#undef TextOut
#undef MessageBox
#undef DrawText
#undef LoadString
#undef GetClassName
#undef Yield
#undef GetCurrentTime
#undef CreateWindow
#undef FindWindow
#undef LoadIcon
#undef LoadBitmap
#undef LoadCursor
#undef CopyFile
#undef MoveFile
#undef DeleteFile
#undef CreateFile
#undef FindText
#undef GetFileAttributes
#undef CreateDirectory
#undef CharUpper
#undef CharUpperBuff
#undef GetFullPathName
#undef FindFirstFile
#undef SetWindowText
#undef GetStringTypeEx
