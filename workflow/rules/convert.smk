rule convert:
    """A whole-slide scan's chosen pyramid level as an RGB PNG, and its
    downsample from level 0. A scan that cannot be converted is recorded in
    the .scale file, not retried while it is unchanged."""
    input:
        lambda wildcards: SLIDE_FILES[wildcards.stem],
    output:
        png=temp("results/converted/{stem}.png"),
        scale="results/converted/{stem}.scale",
    log:
        "results/logs/{stem}.convert.log",
    params:
        script=os.path.join(SCRIPTS, "convert_slide.py"),
        level="" if config.get("level") is None else f"--level={int(config['level'])}",
        max_side=config["max_side"],
    resources:
        mem_mb=config["max_side"] ** 2 * 3 // 2**20 + 512,
    conda:
        "../envs/vips.yaml"
    shell:
        "python3 {params.script:q} {params.level} --max-side={params.max_side} -- "
        "{input:q} {output.png:q} {output.scale:q} > {log:q} 2>&1"
