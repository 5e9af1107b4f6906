#!/usr/bin/env python3
"""Writes media_engine_names.h: the entry points of the two engine libraries in binding order, as X-macro lists.

Usage: gen_media_engine_names.py (run in this folder).
"""

AUDIO = [
    "MMAInit", "MMAExit", "MMASetLog", "MMATraceSample", "MMAOpenChannel", "MMAOpen", "MMAReleaseIndex",
    "MMAGetIndex", "MMAClose", "MMACloseChannel", "MMAStart", "MMAStop", "MMARecordFileEx", "MMAPlayFile",
    "MMAStartDevicetoPlayPCM", "MMATriggerDTMF", "MMAModifyTrans", "MMAUpdateChanParams", "MMAGetNumCodecs",
    "MMAGetCodecCaps", "MMAModifyVolume", "MMASetGlobalMute", "MMAGetNumDevices", "MMAGetDeviceCaps",
    "MMAModifyDevice", "MMASetSpeakerVolume", "MMAGetSpeakerVolume", "MMASetDeviceVolumeScale",
    "MMAGetDeviceVolumeScale", "MMASetMicrophoneVolume", "MMAGetMicrophoneVolume", "MMAGrellInitSubTunnel",
    "MMAGrellUninitSubTunnel", "MMAGrellBindSubTunnel", "MMAPreOpen", "MMAPostClose", "MMASetNetworkType",
    "MMASetCallback", "MMAInitTunnel", "MMASetMixing", "MMASetRouting", "MMAGetRouting", "MMAGetChannel",
    "MMARecordStart", "MMARecordStop", "MMARecordPause", "MMAEnableSrtpInfo", "MMADisableSrtpSend",
    "MMAEnableSecsInfo", "MMADisableSrtpRecv", "MMAGetChannelStatis", "MMASetInputRoute", "MMAGetInputRoute",
    "MMASetOutputRoute", "MMAGetOutputRoute", "MMAPlayFileConf", "MMAPausePlayFileConf", "MMAStopPlayFileConf",
    "MMASetChannelUpMix", "MMASetChannelDownMix", "MMASetOutSoundChannel", "MMASetAudioPlayDelay",
    "MMASetUpEqParams", "MMAGetUpEqParams", "MMASetDownEqParams", "MMAGetDownEqParams", "MMASetConfMute",
    "MMAPlayFileEx", "MMASetAnr", "MMASetH460Type", "MMASetClientKeepAlive", "MMASetRecvMultiplexMode",
    "MMASetMultiplexMode", "MMASetAecParams", "MMAGetClockRate", "MMAGetAudioMode", "MMASetMicDevMute",
    "MMASetSpkDevMute", "MMASetWaveoutMute", "MMAGetWaveoutMute", "MMAGetMicDevMute", "MMAGetSpkDevMute",
    "MMAGetIPAddr", "MMAGetTCLog", "MMAOpenMutiCast", "MMAAddMutiCast", "MMARemoveMutiCast", "MMASelectMutiCast",
    "MMACloseMutiCast", "MMASetMutiCastTimeout", "MMASetMutiCastCodec", "MMALogSwitch", "MMASetRedunLevel",
    "MMAGetMicInputLevel", "MMASetRecordCallBack", "MMARecordEx", "MMAMutePacket", "MMAGetDeviveStatus",
    "MMASetNetAte", "MMAGetSpeakerOutLevel", "MMASetNetInterval", "MMASetCloseWait", "MMADoVIMONotify",
    "MMASetRemoteAddr", "MMASetLocalAudioLoop", "MMASetRmtAudioLoop", "MMASetAudioFec", "MMASetAllDecParams",
    "MMASetRtpBwLimitMode", "MMASetSendQos", "MMASetQosInfo", "MMAGetVersion", "MMAEnableAutoTest", "MMAConnectTC",
    "MMADisConnectTC", "MMASetEnabeAudioEngine", "MMASetJitBufParams", "MMASetTouseRedPtValueSwitch",
    "MMASetOpenSLESMode", "MMAEnableUpDownSpeed", "MMASetAudioPktRedNumInGrell", "MMAGetAudioPktRedNumInGrell",
    "MMAUpdateLogParams", "MMAUpdateVIMOLogParams", "MMASetCHRCollectDuration", "MMAResetOutputDevice",
    "MMASetEnableECPkt", "MMASetLinkType", "MMASetSendEmptyAudioPktEnable", "MMAFreeAudioResource", "MMAFlushLog",
    "MMAEnableChipEncrypt",
]

VIDEO = [
    "MMVInit", "MMVExit", "MMVSetLog", "MMVTraceSample", "MMVGetCaptureCount", "MMVGetCaptureCapsCount",
    "MMVEnumCaptureCaps", "MMVSetIpcHandle", "MMVGetCaptureCaps", "MMVGetCodecsCount", "MMVGetCodecCaps",
    "MMVOpenChannel", "MMVCloseChannel", "MMVModifyCodec", "MMVModifyDevice", "MMVModifyTrans", "MMVModifyRender",
    "MMVUpdateChanParams", "MMVGrellInitSubTunnel", "MMVGrellUninitSubTunnel", "MMVGrellBindSubTunnel",
    "MMVPreOpen", "MMVPostClose", "MMVInitTunnel", "MMVSetCallback", "MMVSetCodecActionResCallback",
    "MMVSetDecDuccCallback", "MMVSetSarvoIFrameCallBack", "MMVSetSarvoSecCapsCallBack", "MMVSetMTUCallBack",
    "MMVSetExRenderCallBack", "MMVSetTakePictureCallBack", "MMVRecord", "MMVRecordPause", "MMVSendKeyFrame",
    "MMVEnableSrtpInfo", "MMVEnableSecsInfo", "MMVDisableSrtpSend", "MMVDisableSrtpRecv", "MMVLogSwitch",
    "MMVStartWithSwitch", "MMVStopWithSwitch", "MMVOpenWithSwitch", "MMVCloseWithSwitch", "MMVRecordEx",
    "MMVVideoControl", "MMVSetFecSend", "MMVSetFecRecv", "MMVSetModifyARSMaxBR", "MMVSetARQCaps",
    "MMVSetBackgrounded", "MMVStartQXConf", "MMVEndQXConf", "MMVEncoderSendFlowCtrlInd",
    "MMVEncoderSendFlowCtrlReq", "MMVSetLocalLoopInConf", "MMVSetRemoteLoop", "MMVFreezeDecoder",
    "MMVSetBrightness", "MMVGetBrightness", "MMVSetContrast", "MMVGetContrast", "MMVSetDigitalZoom",
    "MMVGetDigitalZoom", "MMVGetLocalImage", "MMVVideoMute", "MMVDoVIMONotify", "MMVSetRemoteAddr",
    "MMVSetRecvMultiplexMode", "MMVSetClientKeepAlive", "MMVSetClarityFluencyPolicy", "MMVSetSporadicAntiPkt",
    "MMVSetSecCloseTime", "MMVSetMultiSliceMode", "MMVSetSarvoAuxMTUValue", "MMVEnableAutoTest",
    "MMVSetRtpFlowCtrlMode", "MMVSetDelayedPktMode", "MMVSetReDecMode", "MMVSetH263PlusAuxEncFmt",
    "MMVSetAuxRemotePort", "MMVSetSendQos", "MMVSetEncoderResizeMode", "MMVAddSvcRemoteRender",
    "MMVUpdateSvcRemoteRender", "MMVRemoveSvcRemoteRender", "MMVSendEmptyPacket", "MMVEnableNetAte",
    "MMVSetH264CIFEncFmt", "MMVSetSuperDecMode", "MMVUpdateLogParams", "MMVSetReqIdrUpdateDataWin",
    "MMVSetTmmbrBandwidth", "MMVSetLinkedInfo", "MMVTakePicture", "MMVUpdateVIMOLogParams", "MMVSetHarqCap",
    "MMVSetExtendRtpHeadId", "MMVSetCHRCollectDuration", "MMVSetEnableECPkt", "MMVRecvTmmbr",
    "MMVGetHdEncoderMaxCount", "MMVUpdateSvcUpStream", "MMVUpdateSvcBitRate", "MMVSvcSendDownStreamTmmbr",
    "MMVSetAllSvcRemoteRenders", "MMVSetAppState", "MMVSetNeedRemainFrame", "MMVSetH265FrAdaptMode",
    "MMVSetEncoderMaxCap", "MMVSvcSetSsrcRange", "MMVSetLineBandWidth", "MMVSetCabacEnable",
    "MMVSetDecArtifactFreezeCtrlMode", "MMVEnableCabacEncode", "MMVSetRmtAuxDetectAddr", "MMVFlushLog",
]


def emit(macro, names):
    lines = [f"#define {macro}(NAME, LAST) \\"]
    lines += [f"    NAME({n}) \\" for n in names[:-1]]
    lines.append(f"    LAST({names[-1]})")
    return "\n".join(lines)


def main():
    assert len(AUDIO) == 132 and len(set(AUDIO)) == 132
    assert len(VIDEO) == 117 and len(set(VIDEO)) == 117
    text = f"""// Generated by gen_media_engine_names.py. Do not edit.
// The entry points bound from the two engine libraries, in binding order: one X-macro list per library. NAME is
// applied to every name but the last, LAST to the last one (a fake engine can leave it out).
#pragma once

// Audio engine library, 132 names.
{emit("MEDIA_AUDIO_ENGINE_NAMES", AUDIO)}

// Call-video library, 117 names.
{emit("MEDIA_VIDEO_ENGINE_NAMES", VIDEO)}
"""
    with open("media_engine_names.h", "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
