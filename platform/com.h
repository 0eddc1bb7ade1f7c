#pragma once

// The program's apartment: the one thread on which windows are built and the
// shell is asked to open things. It is set up before any window exists and
// released after the last one is gone.
void CoInitialize();
void CoUninitialize();
bool coIsInitialized();

// Throws unless the calling thread is the initialised apartment's thread.
void coCheckApartment(const char* caller);
