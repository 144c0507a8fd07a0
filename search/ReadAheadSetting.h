#pragma once

class cFindFiles;

// How many threads read folders ahead of this engine's walks; with 0 nothing is read ahead and
// every folder is read on the calling thread as the walk enters it. For the tests that compare
// the two ways and for the benchmark.
void SetReadAheadThreads(cFindFiles& engine, int threads);
