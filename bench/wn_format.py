"""Reading and writing `.wn` text: quivel beside pyarrow's CSV reader and writer and json.loads.

For each size a graph of N edges and N/5 nodes is generated with a few typed properties (nodes:
one label, an integer and a string; edges: a float, an integer, a date and a string) and saved in
three forms holding the same records:

  wn     one `.wn` file, read by quivel.read_wn (parse, type inference, tables, graph checks)
  csv    a node file and an edge file, read by pyarrow.csv.read_csv (multi-threaded)
  jsonl  a node file and an edge file of JSON lines, each line read by json.loads

and the write side writes the graph (without the date, which `.wn` text cannot write back) with
quivel's Weftnet.write_wn beside pyarrow.csv.write_csv of the same two tables. One more line gives
the time quivel.read_wn takes to reject a document whose one node carries N undeclared labels.

Each measurement runs in a fresh process: wall time of the best of three runs, MB/s of the input
(or output) bytes, and for reading the growth of the peak resident set, set beside the size of
the tables quivel produced (the yardstick of the memory aim: within 3x). Writing reuses memory
the read before it freed, so its peak says nothing and is not shown.

    python bench/wn_format.py            # 10^5 and 10^6 edges
    python bench/wn_format.py --sizes 10000
"""

import argparse
import json
import os
import random
import sys
import tempfile

from _common import Meter, best_seconds, fmt_ratio, print_header, run_json_worker

DEFAULT_SIZES = [10**5, 10**6]


def generate(folder, edge_count, seed=7):
    """Writes g.wn, nodes.csv, edges.csv, nodes.jsonl, edges.jsonl into `folder`."""
    rng = random.Random(seed)
    node_count = max(edge_count // 5, 10)
    names = ["ann", "bob", "cy", "dee", "eve", "fay"]
    nodes = [(f"n{i}", "Person" if i % 3 else "Org", rng.randrange(18, 90), rng.choice(names)) for i in range(node_count)]
    edges = []
    for _ in range(edge_count):
        src, dst = rng.randrange(node_count), rng.randrange(node_count)
        date = f"20{rng.randrange(10, 25)}-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}"
        edges.append((f"n{src}", f"n{dst}", rng.random(), rng.randrange(1000), date, rng.choice(names)))

    with open(os.path.join(folder, "g.wn"), "w") as out:
        for node_id, label, age, name in nodes:
            out.write(f'({node_id}: {label} {{ age: {age}, name: "{name}" }})\n')
        out.write("\n")
        for src, dst, weight, count, date, tag in edges:
            out.write(f'{src} -[KNOWS]-> {dst} {{ count: {count}, since: {date}, tag: "{tag}", w: {weight!r} }}\n')
    with open(os.path.join(folder, "nodes.csv"), "w") as out:
        out.write("_id,_label,age,name\n")
        out.writelines(f"{i},{label},{age},{name}\n" for i, label, age, name in nodes)
    with open(os.path.join(folder, "edges.csv"), "w") as out:
        out.write("_src,_dst,_type,count,since,tag,w\n")
        out.writelines(f"{s},{d},KNOWS,{c},{t},{g},{w!r}\n" for s, d, w, c, t, g in edges)
    with open(os.path.join(folder, "nodes.jsonl"), "w") as out:
        out.writelines(json.dumps({"_id": i, "_label": [label], "age": age, "name": name}) + "\n"
                       for i, label, age, name in nodes)
    with open(os.path.join(folder, "edges.jsonl"), "w") as out:
        out.writelines(json.dumps({"_src": s, "_dst": d, "_type": "KNOWS", "count": c, "since": t, "tag": g, "w": w})
                       + "\n" for s, d, w, c, t, g in edges)
    with open(os.path.join(folder, "labels.wn"), "w") as out:
        out.write("node P {}\n(x: " + "|".join(f"L{i}" for i in range(edge_count)) + ")\n")


def sizes_of(folder, names):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in names)


def table_bytes(graph):
    return graph.nodes().to_pyarrow().nbytes + graph.edges().to_pyarrow().nbytes


def worker(tool, folder):
    """One measurement in this fresh process, printed as JSON."""
    import pyarrow.csv as csv

    import quivel

    path = lambda name: os.path.join(folder, name)  # noqa: E731
    figures = {}
    if tool == "read-wn":
        with Meter() as meter:
            graph = quivel.read_wn(path("g.wn"))
        figures = {"bytes": sizes_of(folder, ["g.wn"]), "arrow_mib": table_bytes(graph) / 2**20}
        seconds = best_seconds(lambda: quivel.read_wn(path("g.wn")), 2)
    elif tool == "read-csv":
        with Meter() as meter:
            csv.read_csv(path("nodes.csv")), csv.read_csv(path("edges.csv"))
        figures = {"bytes": sizes_of(folder, ["nodes.csv", "edges.csv"])}
        seconds = best_seconds(lambda: (csv.read_csv(path("nodes.csv")), csv.read_csv(path("edges.csv"))), 2)
    elif tool == "reject-labels":
        def reject():
            try:
                quivel.read_wn(path("labels.wn"))
            except ValueError:
                return
            raise SystemExit("labels.wn was not rejected")
        with Meter() as meter:
            reject()
        seconds = best_seconds(reject, 2)
    elif tool == "read-jsonl":
        def load():
            for name in ("nodes.jsonl", "edges.jsonl"):
                with open(path(name)) as lines:
                    [json.loads(line) for line in lines]
        with Meter() as meter:
            load()
        figures = {"bytes": sizes_of(folder, ["nodes.jsonl", "edges.jsonl"])}
        seconds = best_seconds(load, 2)
    else:
        # The write side: the graph without its date column, which .wn text cannot write.
        graph = quivel.read_wn(path("g.wn"))
        edges = graph.edges().to_pyarrow()
        edges = edges.drop_columns(["since"]) if hasattr(edges, "drop_columns") else edges.drop(["since"])
        graph = quivel.Weftnet.from_frames(graph.nodes(), quivel.EdgeFrame.from_arrow(edges))
        nodes = graph.nodes().to_pyarrow()
        if tool == "write-wn":
            out = path("out.wn")
            call = lambda: graph.write_wn(out)  # noqa: E731
            outputs = ["out.wn"]
        else:
            # CSV cannot hold a list column; the one label per node is written as its text.
            import pyarrow.compute as pc
            flat = nodes.set_column(1, "_label", pc.list_element(nodes.column("_label"), 0))

            def call():
                csv.write_csv(flat, path("out_nodes.csv"))
                csv.write_csv(edges, path("out_edges.csv"))
            outputs = ["out_nodes.csv", "out_edges.csv"]
        with Meter() as meter:
            call()
        figures = {"bytes": sizes_of(folder, outputs)}
        seconds = best_seconds(call, 2)
    figures["seconds"] = min(seconds, meter.figures["seconds"])
    figures["mib"] = meter.figures["mib"]
    print(json.dumps(figures))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", type=int, nargs="+", default=DEFAULT_SIZES)
    parser.add_argument("--worker", nargs=2, metavar=("TOOL", "FOLDER"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        worker(*args.worker)
        return

    for edges in args.sizes:
        with tempfile.TemporaryDirectory() as folder:
            generate(folder, edges)
            run = lambda tool: run_json_worker(__file__, ["--worker", tool, folder], tool)  # noqa: E731
            read = {tool: run(tool) for tool in ("read-wn", "read-csv", "read-jsonl")}
            write = {tool: run(tool) for tool in ("write-wn", "write-csv")}
            rejected = run("reject-labels")
        ours = read["read-wn"]
        print()
        print_header(f"read, {edges} edges: {'tool':>10} {'MB':>8} {'seconds':>8} {'MB/s':>8} {'peak MiB':>9} "
                     f"{'time vs wn':>10}")
        for tool, figures in read.items():
            print(f"{'':>{len(f'read, {edges} edges:')}} {tool[5:]:>10} {figures['bytes'] / 1e6:8.1f} "
                  f"{figures['seconds']:8.3f} {figures['bytes'] / 1e6 / figures['seconds']:8.1f} "
                  f"{figures['mib']:9.1f} {fmt_ratio(figures['seconds'], ours['seconds']):>10}")
        print(f"  quivel's tables hold {ours['arrow_mib']:.1f} MiB: peak memory is "
              f"{ours['mib'] / ours['arrow_mib']:.1f}x the tables")
        print(f"  rejecting one node with {edges} undeclared labels takes {rejected['seconds']:.3f} s")
        ours = write["write-wn"]
        print_header(f"write, {edges} edges: {'tool':>9} {'MB':>8} {'seconds':>8} {'MB/s':>8} {'time vs wn':>10}")
        for tool, figures in write.items():
            print(f"{'':>{len(f'write, {edges} edges:')}} {tool[6:]:>9} {figures['bytes'] / 1e6:8.1f} "
                  f"{figures['seconds']:8.3f} {figures['bytes'] / 1e6 / figures['seconds']:8.1f} "
                  f"{fmt_ratio(figures['seconds'], ours['seconds']):>10}")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
