#pragma once
// Real input through XTest, as a user's, each call waiting until the program
// has handled it. Coordinates are X root coordinates.
namespace xin {
void MoveTo(int x, int y);
void Button(int button, bool down);
void Key(const char* keysym);
}  // namespace xin
