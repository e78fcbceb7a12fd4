#pragma once

// The names the host and the selection movie agree on. The movie keeps the same list in
// movie/src/js/contract.js; a test checks that both say the same.
namespace movie_contract {

// Variables the host sets or reads by their dotted names.
constexpr const char* kVarLoaded = "_level0.M_bLoadEndFlg"; // "true" once the movie has loaded
constexpr const char* kVarSave = "_level0.LoadSave.exFunc.nSave"; // "1": hand over the data
constexpr const char* kVarNew = "_level0.LoadSave.exFunc.nNew";   // "1": start anew
constexpr const char* kVarLoad = "_level0.LoadSave.exFunc.nLoad"; // a data text to take
constexpr const char* kVarFileName = "_level0.LoadSave.exFunc.strFileName"; // the file's name
// Set by the movie to its data text after each change; the host keeps the latest.
constexpr const char* kVarData = "_level0.LoadSave.exFunc.strData";

// Functions of the invoke requests: the movie asks checkNetworkEnable and reports loadResult;
// the host answers with setNetworkEnable.
constexpr const char* kCallCheckNetwork = "checkNetworkEnable";
constexpr const char* kCallSetNetwork = "setNetworkEnable";
constexpr const char* kCallLoadResult = "loadResult";

// The value of the load flag once the movie has loaded.
constexpr const char* kLoadedValue = "true";

} // namespace movie_contract
