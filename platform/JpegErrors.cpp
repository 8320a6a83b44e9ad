#include "platform/JpegErrors.h"

namespace {

bool IsDataLossWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:           // premature end of file
    case JWRN_HIT_MARKER:         // premature end of a data segment
    case JWRN_MUST_RESYNC:        // restart marker lost
    case JWRN_HUFF_BAD_CODE:      // bad Huffman code
    case JWRN_ARITH_BAD_CODE:     // bad arithmetic code
    case JWRN_BOGUS_PROGRESSION:  // progressive scans missing or inconsistent
      return true;
    default: return false;
  }
}

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && IsDataLossWarning(cinfo->err->msg_code)) OnError(cinfo);
  // Other warnings and trace messages are harmless; nothing goes to stderr.
}

void OnOutputMessage(j_common_ptr) {}

}  // namespace

void InitErrors(ErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = OnError;
  err->pub.emit_message = OnMessage;
  err->pub.output_message = OnOutputMessage;
  err->message[0] = '\0';
}

QString LibraryError(const ErrorManager& err) { return QString::fromLocal8Bit(err.message); }
