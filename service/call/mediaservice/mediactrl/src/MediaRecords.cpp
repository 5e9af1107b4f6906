#include "MediaRecords.h"

#include <string.h>

void CMediaPlayFileParams::Convert(tagMMAPLAYFILE* pstPlayFile) const {
    if (pstPlayFile == nullptr) return;
    pstPlayFile->uiFileValue = tcFileValue;
    pstPlayFile->uiForceLocalPlay = iForceLocalPlay;
    pstPlayFile->uiLoops = loops;
    pstPlayFile->uiFileFormat = iFileFormat;
    pstPlayFile->uiClockRate = clockRate;
    pstPlayFile->fVolumeScale = fVolumeScale;
    pstPlayFile->uiMediaType = iMediaType;
}

uint32_t CMediaRecordOption::GetOption(uint32_t recordType) const {
    switch (recordType) {
    case MEDIA_RECORD_TEL_LOCAL: return TelLocal();
    case MEDIA_RECORD_TEL_REMOTE: return TelRemote();
    case MEDIA_RECORD_TEL_BOTH: return TelBoth();
    default: return 0;
    }
}
