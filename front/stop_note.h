// The closing line of a run that is stopped early names what the command was
// doing and what it leaves; these set those texts for the command letter.
#pragma once

// Before the command routine runs.
void note_command_in_progress();
// After it has returned: stopping now only interrupts the closing steps.
void note_command_done();
