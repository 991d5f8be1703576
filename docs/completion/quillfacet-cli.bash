# bash completion for quillfacet-cli (needs nothing but bash itself)

_quillfacet_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--opt=value" at the "=": rejoin it.
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
    fi

    local properties="attributes name short-name created accessed modified drive parent size path short-path type version mode owner group inode links changed mime target sha256 md5 all none"
    case $prev in
        --properties)
            # A comma-separated list: complete the name after the last comma.
            local head="" last=$cur
            if [[ $cur == *,* ]]; then
                head=${cur%,*},
                last=${cur##*,}
            fi
            COMPREPLY=($(compgen -P "$head" -W "$properties" -- "$last"))
            compopt -o nospace 2>/dev/null
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "text csv tsv json jsonl xlsx sqlite" -- "$cur"))
            return
            ;;
        --unit)
            COMPREPLY=($(compgen -W "bytes kb mb gb" -- "$cur"))
            return
            ;;
        --sort)
            COMPREPLY=($(compgen -W "none name path" -- "$cur"))
            return
            ;;
        --exclude | --max-depth | --name | --size)
            return
            ;;
        --time-format)
            COMPREPLY=($(compgen -W "iso iso-ns epoch epoch-ns" -- "$cur"))
            return
            ;;
        --size-format)
            COMPREPLY=($(compgen -W "bytes human si" -- "$cur"))
            return
            ;;
        --newer | --older)
            _quillfacet_cli_files
            return
            ;;
        --error-format)
            COMPREPLY=($(compgen -W "line box" -- "$cur"))
            return
            ;;
        --output | --list | --files0-from | --compare)
            _quillfacet_cli_files
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--properties= --format= --raw --no-raw --utc --lf --time-format= --size-format= --compare= --changes-only --unit= --output= --list= -0 --null --files0-from= --hidden --exclude= --max-depth= --name= --size= --newer= --older= --one-file-system --follow --sort= --error-format= --quiet --progress --no-progress --help --version" -- "$cur"))
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    _quillfacet_cli_files
}

# File names: bash's own completion, which quotes blanks, quotes and other
# special characters, expands "~" and takes what the user quoted.
_quillfacet_cli_files()
{
    COMPREPLY=()
    compopt -o default 2>/dev/null
}
complete -F _quillfacet_cli quillfacet-cli
