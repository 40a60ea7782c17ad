#pragma once
// Registers the video commands (configuring transitions and effects, video effects, text
// clips, stills and the video processing commands) with the application's archive
// handler, and gives the processing commands their makers of the video processing
// commands; idempotent. Every one of them is named in the application's class table.

void MIRegisterVideoCommandClasses();
