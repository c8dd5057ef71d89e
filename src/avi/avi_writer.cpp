#include "avi/avi_writer.h"

#include "common/fail.h"

// Placeholder until the RIFF writer lands: refuses before anything is created.
AviWriter avi_open(const char*, const FrameGeometry&, uint32_t, uint32_t, int64_t) {
    fail("Error. AVI output is not available yet.\n");
}
void avi_write_frame(AviWriter&, int64_t, const uint8_t*) {}
void avi_close(AviWriter&) {}
