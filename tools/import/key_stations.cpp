// SPDX-License-Identifier: MIT
// The stations forecasters centre maps on, which a station file keeps before any other.
#include "import/key_stations.hpp"

#include <algorithm>
#include <iterator>

namespace sm::importer {

namespace {

// The first-order weather stations and the upper-air (rawinsonde) sites of the United
// States: the stations of plotting priority 0-5 and those marked as rawinsonde sites in the
// NCAR/AWC station list (stations.txt of January 2019), by their three-character identifiers,
// in character-code order. Only the identifiers are kept here; positions come from the lists
// being imported.
constexpr std::string_view kKeyStations[] = {
    "2C2", "ABI", "ABQ", "ABR", "ACK", "ACY", "ADM", "ADQ", "AFF", "AGS", "AHN", "AKN", "AKO", "AKQ",
    "ALB", "ALO", "AMA", "ANC", "ANE", "ANJ", "ANN", "APA", "APN", "APX", "ASD", "ASE", "AST", "ATL",
    "AUG", "AUS", "AVL", "AWM", "AXN", "BDR", "BED", "BET", "BFI", "BGM", "BGR", "BHM", "BIS", "BJC",
    "BKF", "BLV", "BMX", "BNA", "BOI", "BOS", "BRD", "BRO", "BRW", "BTR", "BTV", "BUF", "BWG", "BWI",
    "BZN", "CAE", "CAG", "CAR", "CDB", "CDC", "CDS", "CHA", "CHH", "CHS", "CID", "CKB", "CLE", "CLL",
    "CLT", "CMH", "COD", "COE", "COS", "COU", "CRG", "CRP", "CTB", "CVG", "CVS", "CYS", "DAB", "DAL",
    "DAY", "DBQ", "DCA", "DDC", "DEC", "DEN", "DET", "DFW", "DGX", "DLH", "DLS", "DNR", "DPG", "DRA",
    "DRO", "DRT", "DSM", "DTW", "DTX", "DVN", "DVT", "EAU", "EDW", "EET", "EKN", "EKO", "ELP", "ELY",
    "END", "ENV", "EPZ", "ERI", "EUG", "EVV", "EWR", "EYW", "FAI", "FAR", "FAT", "FAY", "FDR", "FFC",
    "FGZ", "FLG", "FNT", "FSD", "FSM", "FTW", "FTY", "FWA", "FWD", "FYV", "GCK", "GCN", "GEG", "GFK",
    "GGG", "GGW", "GJT", "GLD", "GLR", "GMU", "GNV", "GRB", "GRK", "GRR", "GSO", "GSP", "GTF", "GWO",
    "GXY", "GYX", "GYY", "HFD", "HIB", "HLN", "HMN", "HMO", "HOU", "HQM", "HSE", "HSV", "HTS", "HUL",
    "HVR", "HYS", "IAD", "IAG", "IAH", "ICT", "ILG", "ILM", "ILN", "ILX", "IND", "INL", "INT", "INW",
    "ISP", "ITO", "IWA", "JAN", "JAX", "JFK", "JKL", "JNU", "JUA", "KEY", "LAA", "LAF", "LAM", "LAN",
    "LAS", "LAX", "LBB", "LBF", "LBL", "LCH", "LEX", "LGA", "LIC", "LIH", "LIT", "LIX", "LKN", "LNK",
    "LOT", "LOU", "LRD", "LRF", "LUK", "LVS", "LZK", "MAF", "MCG", "MCI", "MCN", "MCO", "MDW", "MEM",
    "MFL", "MFR", "MGM", "MGW", "MHK", "MHX", "MIA", "MKC", "MKE", "MKG", "MLB", "MLS", "MOB", "MPV",
    "MPX", "MQT", "MRB", "MRY", "MSN", "MSO", "MSP", "MSY", "MWL", "NEW", "NID", "NKT", "NKX", "NQA",
    "OAK", "OFF", "OGD", "OKC", "OKX", "OMA", "OME", "ONT", "OPF", "ORD", "ORF", "OTX", "OTZ", "OUN",
    "PAH", "PBI", "PDT", "PDX", "PGA", "PHL", "PHX", "PIA", "PIH", "PIR", "PIT", "PKD", "PNE", "POE",
    "POU", "PRC", "PSP", "PSR", "PTK", "PUB", "PVD", "PWM", "RAP", "RDD", "RDU", "REV", "RFD", "RIC",
    "RIW", "RNK", "RNO", "ROA", "ROW", "SAC", "SAF", "SAN", "SAT", "SAV", "SBN", "SBY", "SEA", "SFO",
    "SGF", "SHR", "SHV", "SJT", "SJU", "SLC", "SLE", "SMP", "SNP", "SPS", "STC", "STJ", "STL", "STP",
    "SUS", "SUX", "SYA", "SYR", "TBW", "TFX", "TLH", "TOP", "TPA", "TPH", "TRI", "TUL", "TUP", "TUS",
    "TWC", "TYR", "TYS", "UCA", "UIL", "UNR", "UNV", "VBG", "VEF", "VRB", "VTN", "WAL", "WEY", "WMC",
    "XMR", "YAK", "YKM", "YUM",
};

}  // namespace

bool IsKeyStation(std::string_view identifier) noexcept {
  return std::binary_search(std::begin(kKeyStations), std::end(kKeyStations), identifier);
}

std::span<const std::string_view> KeyStations() noexcept { return kKeyStations; }

}  // namespace sm::importer
