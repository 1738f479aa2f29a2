#pragma once

extern const char* const MemoGdb;
extern const char* const MemoGdbDoc;
extern const char* const MemoGdbLog;
