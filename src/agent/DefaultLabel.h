#pragma once

// The launchd label of the agent's per-user job when KIVU_RFID_LABEL is not set.
// The agent resolves its label the same way, so both sides must use this one constant.
#define KIVU_DEFAULT_LABEL "com.kivu.rfid-bridge"
