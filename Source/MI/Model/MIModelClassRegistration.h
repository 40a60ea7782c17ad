#pragma once
// The model's own archived classes without the command classes, for the command
// registrars: MIRegisterModelClasses registers those registrars too, so calling it from
// inside one of them would wait on its own once forever.

void MIRegisterModelObjectClasses();
