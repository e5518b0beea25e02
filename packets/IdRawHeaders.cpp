#include "IdRawHeaders.h"

// TIdIPHdr

void TIdIPHdr::ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  TIdStruct::ReadStruct(ABytes, VIndex);
  const std::uint32_t start = VIndex;
  RequireBytes(ABytes, start, 20);
  const std::uint32_t headerLen = (ABytes[start] & 0x0Fu) * 4;
  if (headerLen > 20) RequireBytes(ABytes, start, 24);
  Fip_verlen = TakeByte(ABytes, VIndex);
  Fip_tos = TakeByte(ABytes, VIndex);
  Fip_len = TakeWord(ABytes, VIndex);
  Fip_id = TakeWord(ABytes, VIndex);
  Fip_off = TakeWord(ABytes, VIndex);
  Fip_ttl = TakeByte(ABytes, VIndex);
  Fip_p = TakeByte(ABytes, VIndex);
  Fip_sum = TakeWord(ABytes, VIndex);
  Fip_src.ReadStruct(ABytes, VIndex);
  Fip_dst.ReadStruct(ABytes, VIndex);
  if (headerLen > 20) Fip_options = TakeLongWord(ABytes, VIndex);
  // The ICMP message begins behind the header; options past the first word are skipped.
  VIndex = start + headerLen;
}

void TIdIPHdr::WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const {
  TIdStruct::WriteStruct(VBytes, VIndex);
  PutByte(VBytes, VIndex, Fip_verlen);
  PutByte(VBytes, VIndex, Fip_tos);
  PutWord(VBytes, VIndex, Fip_len);
  PutWord(VBytes, VIndex, Fip_id);
  PutWord(VBytes, VIndex, Fip_off);
  PutByte(VBytes, VIndex, Fip_ttl);
  PutByte(VBytes, VIndex, Fip_p);
  PutWord(VBytes, VIndex, Fip_sum);
  Fip_src.WriteStruct(VBytes, VIndex);
  Fip_dst.WriteStruct(VBytes, VIndex);
  PutLongWord(VBytes, VIndex, Fip_options);
}

void TIdIPHdr::CopyFrom(const TIdIPHdr& ASource) {
  Fip_verlen = ASource.Fip_verlen;
  Fip_tos = ASource.Fip_tos;
  Fip_len = ASource.Fip_len;
  Fip_id = ASource.Fip_id;
  Fip_off = ASource.Fip_off;
  Fip_ttl = ASource.Fip_ttl;
  Fip_p = ASource.Fip_p;
  Fip_sum = ASource.Fip_sum;
  Fip_src.CopyFrom(ASource.Fip_src);
  Fip_dst.CopyFrom(ASource.Fip_dst);
  Fip_options = ASource.Fip_options;
}

// TIdICMPHdr

void TIdICMPHdr::ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  TIdStruct::ReadStruct(ABytes, VIndex);
  RequireBytes(ABytes, VIndex, BytesLen());
  Ficmp_type = TakeByte(ABytes, VIndex);
  Ficmp_code = TakeByte(ABytes, VIndex);
  Ficmp_sum = TakeWord(ABytes, VIndex);
  Ficmp_hun.ReadStruct(ABytes, VIndex);
  Ficmp_dun.ReadStruct(ABytes, VIndex);
}

void TIdICMPHdr::WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const {
  TIdStruct::WriteStruct(VBytes, VIndex);
  PutByte(VBytes, VIndex, Ficmp_type);
  PutByte(VBytes, VIndex, Ficmp_code);
  PutWord(VBytes, VIndex, Ficmp_sum);
  Ficmp_hun.WriteStruct(VBytes, VIndex);
  Ficmp_dun.WriteStruct(VBytes, VIndex);
}

// TIdICMPTs

void TIdICMPTs::ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  TIdStruct::ReadStruct(ABytes, VIndex);
  RequireBytes(ABytes, VIndex, BytesLen());
  Fotime = TakeLongWord(ABytes, VIndex);
  Frtime = TakeLongWord(ABytes, VIndex);
  Fttime = TakeLongWord(ABytes, VIndex);
}

void TIdICMPTs::WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const {
  TIdStruct::WriteStruct(VBytes, VIndex);
  PutLongWord(VBytes, VIndex, Fotime);
  PutLongWord(VBytes, VIndex, Frtime);
  PutLongWord(VBytes, VIndex, Fttime);
}

// TIdIPv4_ICMP

void TIdIPv4_ICMP::ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  TIdStruct::ReadStruct(ABytes, VIndex);
  Fip_hdr.ReadStruct(ABytes, VIndex);
  Ficmp_hdr.ReadStruct(ABytes, VIndex);
}

void TIdIPv4_ICMP::WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const {
  TIdStruct::WriteStruct(VBytes, VIndex);
  Fip_hdr.WriteStruct(VBytes, VIndex);
  Ficmp_hdr.WriteStruct(VBytes, VIndex);
}
