// Limits and version constants that every subsystem shares.
// Constant data only; nothing here allocates or touches the context.
#pragma once

constexpr int kNPnodeMax = 6064000;        // capacity of the root list, id table and selection list
constexpr int kNPmsgQueMax = 250;          // slots of the message queue (slot 0 unused)
constexpr int kNPmsgLengthMax = 256;       // one queued line keeps at most 255 characters
constexpr int kNPtagTitleMax = 333;        // longest tag title
constexpr int kNPgridListMax = 256000;     // longest grid list
constexpr int kNPmaxPath = 260;            // longest path npFileOpen accepts
constexpr int kNPconsoleInputMax = 4096;   // console input line
constexpr int kNPnodeRecordEnd = 420;      // end-of-record marker closing every node row
constexpr int kNPconsoleLineMax = 40;      // lines in the console ring
constexpr int kNPconsoleCharMax = 80;      // visible characters per console line
constexpr int kNPhudItemMax = 29;          // HUD items under the HUD root
constexpr int kNPdeviceMax = 16;           // input device records

constexpr const char* kNPappName = "TAVu+Xr";
constexpr int kNPappVerMajor = 0;
constexpr int kNPappVerMinor = 233;
constexpr int kNPappVerFix = 5;
// The user's guide, relative to the program's folder (the build copies it there) and to the source
// folder; the help line and -h name it.
constexpr const char* kNPguidePath = "docs/user-guide.md";
