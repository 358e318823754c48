# WASI: a WebAssembly module with the C library of wasi-libc, statically
# linked, with no shared libraries. Settings as for a generic system.
include(Platform/Generic)
