// Runs one front end over files already in memory the way the scan does
// (read each, link all, translate each and free its unit unless the front
// end points into units), on one thread: for the front ends'
// tests, which check what a snippet gives without a folder to walk.
#pragma once
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "scanner/frontend/FrontEnd.h"

namespace scanner::frontend {

// One model per file, in the order given.
inline std::vector<FileModel> runFrontEnd(FrontEnd& frontEnd, const std::vector<SourceFile>& files) {
    std::vector<std::unique_ptr<Unit>> units;
    std::vector<Unit*> raw;
    for (const SourceFile& file : files) {
        units.push_back(frontEnd.read(file));
        raw.push_back(units.back().get());
    }
    frontEnd.link(raw);
    std::vector<FileModel> models;
    for (auto& unit : units) {
        models.push_back(frontEnd.translate(*unit));
        if (!frontEnd.pointsIntoUnits()) unit.reset();
    }
    return models;
}

// The same with read and translate shared among `threads` threads, file i
// on thread i mod threads, and link given as many, as the scan may run them.
inline std::vector<FileModel> runFrontEndOnThreads(FrontEnd& frontEnd, const std::vector<SourceFile>& files,
                                                   std::size_t threads) {
    std::vector<std::unique_ptr<Unit>> units(files.size());
    auto each = [&](auto&& work) {
        std::vector<std::thread> running;
        for (std::size_t t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                for (std::size_t i = t; i < files.size(); i += threads) work(i);
            });
        for (auto& r : running) r.join();
    };
    each([&](std::size_t i) { units[i] = frontEnd.read(files[i]); });
    std::vector<Unit*> raw;
    for (auto& u : units) raw.push_back(u.get());
    frontEnd.setThreads(static_cast<unsigned>(threads));
    frontEnd.link(raw);
    std::vector<FileModel> models(files.size());
    each([&](std::size_t i) {
        models[i] = frontEnd.translate(*units[i]);
        if (!frontEnd.pointsIntoUnits()) units[i].reset();
    });
    return models;
}

}  // namespace scanner::frontend
