#pragma once

// The process's resident memory now (VmRSS of /proc/self/status), in KiB; 0
// where it cannot be read.
long residentKib();
