// The least a capture-to-JPEG program can do: one XShmGetImage of the root
// window and libjpeg-turbo at quality 90 straight from the server's pixels.
// The yardstick for the command line's non-interactive path.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <jpeglib.h>

// Copies the whole default screen into shared memory and compresses it row by row from there to
// the path given as the one argument. A wrong argument count, no display or an unopenable file
// ends it with code 2.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 2;
  Screen* s = DefaultScreenOfDisplay(dpy);
  const int w = WidthOfScreen(s), h = HeightOfScreen(s);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(dpy, DefaultVisualOfScreen(s), DefaultDepthOfScreen(s), ZPixmap, nullptr,
                                  &shm, unsigned(w), unsigned(h));
  shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  XShmAttach(dpy, &shm);
  // Marked for removal right after attaching, the segment lives until its last detach, so an early
  // return leaves none behind.
  shmctl(shm.shmid, IPC_RMID, nullptr);
  XShmGetImage(dpy, RootWindow(dpy, DefaultScreen(dpy)), image, 0, 0, AllPlanes);

  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 2;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = unsigned(w);
  c.image_height = unsigned(h);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_BGRX;
  // Picks its defaults from in_color_space, so that must be set first; it also resets the quality,
  // which therefore follows.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(image->data + size_t(c.next_scanline) * size_t(image->bytes_per_line));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(out);
  XShmDetach(dpy, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(dpy);
  return 0;
}
