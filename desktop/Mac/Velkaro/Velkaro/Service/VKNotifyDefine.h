#pragma once
// The names of the notifications the message slots post on the default centre, and the keys of the
// dictionary each carries as its object. Each constant's value is its own name unless the table says
// otherwise.
//
// Value types under the keys: booleans as bool, error codes, states and counts as uint32_t, the speaker
// volume as int16_t, texts as std::string, and the objects as std::shared_ptr<VKTerminal>,
// std::shared_ptr<VKMailBoxData> and std::shared_ptr<VKCallResponse>.

extern const char* const VKSearchResultNotify;
extern const char* const VKClientConnectResultNotify;
extern const char* const VKClientDisconnectResultNotify;
extern const char* const VKServerDisconnectNotify;
extern const char* const VKVerifyResultNotify;
extern const char* const VKClientSendAuxResultNotify;
extern const char* const VKClientStopAuxResultNotify;
extern const char* const VKServerSendAuxNotify;
extern const char* const VKServerStopAuxNotify;
extern const char* const VKClientSendDataResultNotify;
extern const char* const VKUpgradeInfoNotify;
extern const char* const VKServerConfStateNotify;
extern const char* const VKTerminalSolutionVersionResultNotify;
extern const char* const VKConnectCodeStyleNotify;
extern const char* const VKTSearchCodeResultNotify;
extern const char* const VKTHTTPDetectResultNotify;
extern const char* const VirtualRemoteControlChannelCreateResultNotify;
extern const char* const VirtualRemoteControlChannelCloseResultNotify;
extern const char* const VirtualRemoteControlChannelContinueStatusNotify;
extern const char* const SpeakerInitVolumeResultNotify;
extern const char* const MailBoxDataNotify;
extern const char* const CallResponseResultNotify;

extern const char* const VKNotifyKeySuccess;               // "VKNotifyIsSuccess"
extern const char* const VKNotifyKeyErrorcode;             // "VKNotifyErrorcode"
extern const char* const VKNotifyKeyStopped;               // "VKNotifyIsStopped"
extern const char* const VKNotifyKeyInfo;                  // "VKNotifyInfo"
extern const char* const VKNotifyKeyVersion;               // "VKNotifyVersion"
extern const char* const VKNotifyKeyTerminalName;
extern const char* const VKNotifyKeyLocation;              // "VKNotifyLocation"
extern const char* const VKNotifyKeyConfState;             // "VKNotifyConfState"
extern const char* const VKNotifyKeyAuxState;              // "VKNotifyAuxState"
extern const char* const VKNotifyKeySpeakerVolume;
extern const char* const VKNotifyKeyMailBoxData;
extern const char* const VKNotifyKeyCallResponse;
extern const char* const VKNotifyKeyVerifyMode;
extern const char* const VKNotifyKeyRetryCount;            // "VKNotifyRetryCount"
extern const char* const VKNotifyKeyYeltAdress;
extern const char* const VKNotifyKeyYeltSuccess;
extern const char* const VKNotifyKeyResultCode;
extern const char* const VKNotifyKeyRemainTimes;
extern const char* const VKNotifyKeyRemainLockTime;
extern const char* const VKNotifyKeyYeltHttpDetectAdress;
extern const char* const VKNotifyKeyHttpDetectResultCode;
