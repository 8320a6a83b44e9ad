#pragma once
// Real input through XTest, as a user's, each call returning once the program
// under the pointer (or with the focus, for keys) has handled it.
// Coordinates are X root coordinates.
namespace xin {
void MoveTo(int x, int y);
void Button(int button, bool down);
void Key(const char* keysym);
}  // namespace xin
