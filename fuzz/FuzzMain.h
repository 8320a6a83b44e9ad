#pragma once
// Shared set-up of the fuzz targets: a headless application, as the decoders
// and the capture component expect one.
void StartFuzzApplication();
