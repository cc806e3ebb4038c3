
USETEXTLINKS = 1
STARTALLOPEN = 0
WRAPTEXT = 1
PRESERVESTATE = 0
HIGHLIGHT = 1
ICONPATH = 'file:///C:/Program%20Files/Kavrelin/'    //change if the gif's folder is a subfolder, for example: 'images/'

foldersTree = gFld("<i>KAVRELIN RESULTS (demo project.kzp)</i>", "")
insDoc(foldersTree, gLnk("R", "Kavrelin log file", "Kavrelin_log.txt"))
	aux1 = insFld(foldersTree, gFld("Run of 10/12/26 at 20:43:24", "demo%20project.htm#10_12_26at20_43_24"))
	insDoc(aux1, gLnk("R", "Settings", "demo%20project.htm#10_12_26at20_43_24_run_information"))
		aux2 = insFld(aux1, gFld("Genetic structure", "demo%20project.htm#10_12_26at20_43_24_gen_struct"))
		insDoc(aux2, gLnk("R", "AMOVA", "demo%20project.htm#10_12_26at20_43_24_amova"))
		aux2 = insFld(aux1, gFld("Samples", ""))
		insDoc(aux2, gLnk("R", "Lake &quot;Blue&quot; O&#39;Brien\\East", "demo%20project.htm#10_12_26at20_43_24_samp0"))
		insDoc(aux2, gLnk("R", "North&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co", "demo%20project.htm#10_12_26at20_43_24_samp1"))
		aux2 = insFld(aux1, gFld("Within-samples summary", ""))
		insDoc(aux2, gLnk("R", "Basic indices", "demo%20project.htm#10_12_26at20_43_24_comp_sum_basic"))
	insDoc(aux1, gLnk("R", "Genotype assignment", "demo%20project.htm#10_12_26at20_43_24_genot_assignment"))
