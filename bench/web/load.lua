-- wrk: one load run, its figures printed after it as "name value" lines for
-- scripts/bench-web. With "-- seed" after the URL, every request adds a seed
-- of its own to the query (no two alike), so neither the ETag nor any cache
-- spares the server the drawing.
local threads = {}

function setup(thread)
    thread:set("id", #threads)
    table.insert(threads, thread)
end

function init(args)
    statuses = {}
    fresh = args[1] == "seed"
    sent = 0
end

function request()
    if not fresh then
        return wrk.format()
    end
    sent = sent + 1
    local separator = wrk.path:find("?", 1, true) and "&" or "?"
    return wrk.format(nil, wrk.path .. separator .. "seed=" .. (id * 1000000000 + sent))
end

function response(status, headers, body)
    statuses[status] = (statuses[status] or 0) + 1
end

function done(summary, latency, requests)
    local total = {}
    for _, thread in ipairs(threads) do
        for status, count in pairs(thread:get("statuses")) do
            total[status] = (total[status] or 0) + count
        end
    end
    local seconds = summary.duration / 1e6
    io.write(string.format("requests %d\n", summary.requests))
    io.write(string.format("seconds %.2f\n", seconds))
    io.write(string.format("ok_per_second %.1f\n", (total[200] or 0) / seconds))
    -- Latency of every response (a quick 503 too), milliseconds.
    io.write(string.format("p50_ms %.1f\n", latency:percentile(50) / 1000))
    io.write(string.format("p99_ms %.1f\n", latency:percentile(99) / 1000))
    io.write(string.format("max_ms %.1f\n", latency.max / 1000))
    for status, count in pairs(total) do
        io.write(string.format("status_%d %d\n", status, count))
    end
    local e = summary.errors
    io.write(string.format("socket_errors connect=%d read=%d write=%d timeout=%d\n",
        e.connect, e.read, e.write, e.timeout))
end
