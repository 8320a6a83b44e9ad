#pragma once
// Internal to platform/Jpeg*.cpp: libjpeg's error handling as our encoder
// and decoder both use it.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// The warning codes need jpeglib.h's configuration first.
#include <jerror.h>
// clang-format on

#include <QString>
#include <csetjmp>

// libjpeg reports errors by calling error_exit, which must not return: we jump
// back to the call site. Warnings that mean pixel data was lost (a truncated
// or corrupt entropy stream, which libjpeg would otherwise paint grey) are
// treated as errors, so a damaged file never shows up as a half picture.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void InitErrors(ErrorManager* err);
QString LibraryError(const ErrorManager& err);
